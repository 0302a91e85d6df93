// The emulated PC's behaviour that the game relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "support/pc_fixture.h"
#include "support/scratch_dir.h"

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;
using platform::Machine;
using platform::Nanos;
using rotorflug::testing::PcTest;

// Drives an emulated PC through its ports, interrupts and memory, as a program would, and compares
// the result with the state the machine exposes. Time here is virtual: accesses cost a fixed
// amount and waiting loops skip ahead, so tests reach a moment by polling for it and can check
// Now() against computed retrace and tick edges. A picture needs a graphics mode first, and a new
// start address counts only from the next retrace. Tests that need another configuration reboot
// the machine, which also starts its clock again. The restart test reduces two machines to text
// and expects the same text from both.
class MachineTest : public PcTest {
 protected:
  void SetMode(std::uint8_t mode) {
    platform::Registers r;
    r.ax = mode;
    machine().Interrupt(0x10, r);
  }
  // Waits for the next retrace start as a program would, by polling 3DAh.
  void WaitRetraceStart() {
    // Lets a retrace already in progress run out first. Without this loop a call made during a
    // retrace would return at once instead of at the next start. Bit 3 of 3DAh is set while the
    // retrace lasts.
    while (machine().In8(0x3DA) & 0x08) {
    }
    while (!(machine().In8(0x3DA) & 0x08)) {
    }
  }
  // Renders the whole screen from the latched start address, so it gives what the monitor shows
  // and not what the start address registers were last told. x must be 0 to 319 and y 0 to 199.
  std::uint8_t PixelIndex(int x, int y) {
    std::array<std::uint8_t, 320 * 200> idx;
    machine().vga().RenderIndices(machine().LatchedStartAddress(), idx.data());
    return idx[y * 320 + x];
  }
};

// Mode 13h clears its own screen, the 64000 bytes at A000h, and nothing
// beyond; with AL bit 7 set it keeps all of video memory.
TEST_F(MachineTest, Mode13hClearsItsScreenOnlyAndLoadsTheStandardPalette) {
  struct Case {
    std::uint8_t al;
    std::size_t firstKept;  // plane address from which the bytes survive
  } cases[] = {{0x13, 16000}, {0x93, 0}};
  // 64000 bytes over four planes are 16000 addresses in each, so 15999 is the last one cleared and
  // 16000 the first one kept.
  constexpr std::size_t kProbes[] = {0, 1234, 15999, 16000, 32000, 65535};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.al);
    SetMode(0x13);
    for (int p = 0; p < 4; ++p) {
      for (std::size_t a : kProbes) {
        machine().vga().setPlane(p, a, 77);
      }
    }
    machine().Out8(0x3C8, 12);
    // One component of three leaves the colour unfinished; entry 12 must still come out as the
    // standard colour after the mode set, with bit 7 of AL set or not.
    machine().Out8(0x3C9, 1);
    SetMode(c.al);
    for (int p = 0; p < 4; ++p) {
      for (std::size_t a : kProbes) {
        EXPECT_EQ(machine().vga().plane(p, a), a >= c.firstKept ? 77 : 0) << p << " " << a;
      }
    }
    EXPECT_EQ(machine().vga().dac(12), (platform::Rgb6{63, 21, 21}));
  }
  const auto& dac = machine().vga();
  EXPECT_EQ(dac.dac(1), (platform::Rgb6{0, 0, 42}));
  EXPECT_EQ(dac.dac(12), (platform::Rgb6{63, 21, 21}));
  EXPECT_EQ(dac.dac(15), (platform::Rgb6{63, 63, 63}));
  EXPECT_EQ(dac.dac(32), (platform::Rgb6{0, 0, 63}));
  EXPECT_EQ(dac.dac(255), (platform::Rgb6{0, 0, 0}));
  EXPECT_TRUE(machine().vga().graphics());
  SetMode(0x03);
  EXPECT_FALSE(machine().vga().graphics());
}

TEST_F(MachineTest, ChainedWritesGoToPlaneOffsetModFourAtOffsetDivFour) {
  SetMode(0x13);
  // Offset 321 goes to plane 321 mod 4 = 1 at address 321 / 4 = 80.
  machine().Write8(0xA000, 321, 9);  // pixel (1, 1)
  EXPECT_EQ(machine().vga().plane(1, 80), 9);
  // The low byte goes to offset 63998, plane 2 at 15999, and the high byte to 63999, plane 3 at
  // the same address.
  machine().Write16(0xA000, 64000 - 2, 0x0B0A);
  EXPECT_EQ(machine().vga().plane(2, 15999), 0x0A);
  EXPECT_EQ(machine().vga().plane(3, 15999), 0x0B);
}

TEST_F(MachineTest, UnchainedWritesGoToThePlanesOfTheMapMask) {
  SetMode(0x13);
  machine().Out8(0x3C4, 0x04);
  machine().Out8(0x3C5, 0x06);     // chain-4 off
  // A word written to an index port puts its low byte in the index and its high byte in the data
  // port: register 2 gets 05h, bits 0 and 2.
  machine().Out16(0x3C4, 0x0502);  // Map Mask: planes 0 and 2
  // With chain-4 off the offset is the plane address itself, so one write reaches address 100 in
  // both chosen planes.
  machine().Write8(0xA000, 100, 42);
  EXPECT_EQ(machine().vga().plane(0, 100), 42);
  EXPECT_EQ(machine().vga().plane(1, 100), 0);
  EXPECT_EQ(machine().vga().plane(2, 100), 42);
  EXPECT_EQ(machine().vga().plane(3, 100), 0);
}

TEST_F(MachineTest, PictureComesThroughTheLatchedStartAddressAndTheDac) {
  SetMode(0x13);
  machine().Out8(0x3C8, 5);
  for (std::uint8_t c : {63, 32, 1}) machine().Out8(0x3C9, c);
  machine().Write8(0xA000, 3 * 320 + 7, 5);
  WaitRetraceStart();
  platform::Picture rgb;
  machine().RenderPicture(rgb);
  // The picture holds three bytes per pixel, red first, rows of 320 pixels from the top.
  std::size_t i = (3 * 320 + 7) * 3;
  EXPECT_EQ(rgb[i], 255);      // 63 -> (63 << 2) | (63 >> 4)
  EXPECT_EQ(rgb[i + 1], 130);  // 32 -> 128 | 2
  EXPECT_EQ(rgb[i + 2], 4);    // 1 -> 4 | 0

  // Unchained: page 1 at 16000 shows only after the next retrace has begun.
  machine().Out8(0x3C4, 0x04);
  machine().Out8(0x3C5, 0x06);
  machine().Out16(0x3C4, 0x0102);      // plane 0
  machine().Write8(0xA000, 16000, 5);  // pixel (0, 0) of page 1
  // CRTC registers 0Ch and 0Dh take the high and low byte of the start address: 16000 is 3E80h, so
  // the words are 3E0Ch and 800Dh.
  machine().Out16(0x3D4, static_cast<std::uint16_t>((16000 >> 8) << 8 | 0x0C));
  machine().Out16(0x3D4, static_cast<std::uint16_t>((16000 & 0xFF) << 8 | 0x0D));
  EXPECT_EQ(machine().vga().startAddress(), 16000);
  // The registers already hold the new address, but the screen keeps the one latched at the last
  // retrace, so page 0 is still shown.
  EXPECT_EQ(machine().LatchedStartAddress(), 0);
  EXPECT_EQ(PixelIndex(0, 0), 0);
  WaitRetraceStart();
  EXPECT_EQ(machine().LatchedStartAddress(), 16000);
  EXPECT_EQ(PixelIndex(0, 0), 5);
}

TEST_F(MachineTest, TextModeShowsNoPicture) {
  platform::Picture rgb;
  machine().RenderPicture(rgb);
  for (auto c : rgb) ASSERT_EQ(c, 0);
}

TEST_F(MachineTest, RetraceRunsAt70HzForTwoLines) {
  WaitRetraceStart();
  Nanos first = machine().Now();
  // Polls until the bit falls, which gives the length of the retrace to within one poll.
  while (machine().In8(0x3DA) & 0x08) {
  }
  Nanos length = machine().Now() - first;
  WaitRetraceStart();
  Nanos period = machine().Now() - first;
  // The period is about 14268 us. A frame has 449 lines, so the two lines of the retrace last
  // about 63.6 us.
  EXPECT_NEAR(static_cast<double>(period), 1e9 / 70.086, 2000.0);  // within the 1 us poll cost
  EXPECT_NEAR(static_cast<double>(length), 2 * 1e9 / 70.086 / 449, 2000.0);
  EXPECT_EQ(platform::RetraceStart(0), first - platform::kPortAccessCost);  // seen at its start
  // A retrace that starts exactly at the given time still counts as the next one; a nanosecond
  // later it is the following frame's.
  EXPECT_EQ(platform::FrameOfNextRetrace(platform::RetraceStart(0)), 0);
  EXPECT_EQ(platform::FrameOfNextRetrace(platform::RetraceStart(0) + 1), 1);
}

TEST_F(MachineTest, TicksCountAt18Point2HzAndNeverRestart) {
  EXPECT_EQ(platform::TicksAt(kSecond), 18);
  EXPECT_EQ(platform::TicksAt(10 * kSecond), 182);
  // TickStart(n) is the first nanosecond at which the count is n, so the nanosecond before it
  // still belongs to n - 1.
  EXPECT_EQ(platform::TicksAt(platform::TickStart(1000)), 1000);
  EXPECT_EQ(platform::TicksAt(platform::TickStart(1000) - 1), 999);
  // A day has 0x1800B0 ticks; a BIOS restarts the count there, this clock goes on.
  EXPECT_GT(platform::TicksAt(25LL * 3600 * kSecond), 0x1800B0);

  // 0040:006C holds the low word of the BIOS tick count. Two reads in a row must agree, since a
  // single repeat must not already skip to the next tick.
  std::uint16_t low = machine().Read16(0x40, 0x6C);
  std::uint16_t again = machine().Read16(0x40, 0x6C);
  EXPECT_EQ(low, again);
  while (machine().Read16(0x40, 0x6C) == low) {
  }
  EXPECT_EQ(machine().Now() >= platform::TickStart(1), true);
  EXPECT_LT(machine().Now(), platform::TickStart(1) + 2000);  // seen at its first poll
}

TEST_F(MachineTest, WaitingLoopsSkipAheadWithoutChangingWhatTheProgramSees) {
  // A key typed at 5 s is seen by the first poll at or after 5 s.
  machine().QueueInput(InputEvent::Key(5 * kSecond, 'a', 0x1E));
  // The buffer is empty while its head (40:1A) equals its tail (40:1C). In 5 s there are about 350
  // retraces, each with a start and an end, and 91 ticks, which makes some 790 edges to stop at.
  std::uint64_t polls = 0;
  while (machine().Read16(0x40, 0x1A) == machine().Read16(0x40, 0x1C)) ++polls;
  EXPECT_GE(machine().Now(), 5 * kSecond);
  EXPECT_LT(machine().Now(), 5 * kSecond + 1000);
  // Skipped from edge to edge (retraces and ticks: about 800 in 5 s), not spun
  // through the ten million polls that 5 s would take.
  EXPECT_LT(polls, 20000u);
  EXPECT_GT(machine().skips(), 0u);
}

// A loop that reads the clock only now and then, between many keyboard polls,
// with the next key far off: the skip-ahead must not carry it past the tick
// or the retrace it waits for.
TEST_F(MachineTest, SkipAheadNeverJumpsOverTheNextTickOrRetrace) {
  struct Case {
    const char* what;
    std::function<bool(Machine&)> reached;
    Nanos due;
  };
  // Each case reboots the machine, so its tick count starts from 0 and the due times count from
  // the same zero.
  const std::uint16_t startTicks = 0;
  const std::vector<Case> cases = {
      {"the next tick", [&](Machine& m) { return m.Read16(0x40, 0x6C) != startTicks; },
       platform::TickStart(1)},
      {"the next retrace", [](Machine& m) { return (m.In8(0x3DA) & 0x08) != 0; },
       platform::RetraceStart(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reboot({});
    // This far key is the only input queued. A skip that looked at the input alone would land at
    // 10 s, long after either edge.
    machine().QueueInput(InputEvent::Key(10 * kSecond, 'a', 0x1E));
    while (!c.reached(machine())) {
      for (int i = 0; i < 20; ++i) machine().Read16(0x40, 0x1A);
    }
    EXPECT_GE(machine().Now(), c.due);
    EXPECT_LT(machine().Now(), c.due + 20 * platform::kMicrosecond);  // one pass of the loop
  }
}

TEST_F(MachineTest, KeyboardBufferWrapsAndDropsKeysWhenFull) {
  auto& bios = machine().bios();
  // Fifteen keys fit; the sixteenth slot would make tail meet head.
  for (int i = 0; i < 16; ++i) {
    // The buffer has 16 slots of two bytes from 1Eh to 3Dh. Head equal to tail means empty, so one
    // slot stays unused and the last push is refused.
    EXPECT_EQ(bios.PushKey(static_cast<std::uint8_t>('a' + i), 0x1E), i < 15) << i;
  }
  EXPECT_EQ(machine().Read8(0x40, 0x1E), 'a');
  // The program empties the buffer by moving the head to the tail.
  machine().Write16(0x40, 0x1A, machine().Read16(0x40, 0x1C));
  EXPECT_TRUE(bios.Empty());
  // The next keys wrap from the last slot (3Ch) to the first (1Eh).
  EXPECT_TRUE(bios.PushKey('x', 0x2D));
  EXPECT_TRUE(bios.PushKey('y', 0x2C));
  // Fifteen keys moved the tail to 1Eh + 30 = 3Ch, and the program's write put the head there too.
  // After 'x' at 3Ch the tail wraps to 1Eh, and after 'y' it is 20h.
  EXPECT_EQ(bios.head(), 0x3C);
  EXPECT_EQ(machine().Read8(0x40, 0x3C), 'x');
  EXPECT_EQ(machine().Read8(0x40, 0x3D), 0x2D);
  EXPECT_EQ(machine().Read8(0x40, 0x1E), 'y');
  EXPECT_EQ(bios.tail(), 0x20);
}

TEST_F(MachineTest, MouseClampsToItsLimitsAndCarriesTheMickeyRemainder) {
  // Calls the mouse interrupt with the function number in AX and returns the registers as the
  // driver left them.
  auto call = [&](std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    platform::Registers r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    machine().Interrupt(0x33, r);
    return r;
  };
  EXPECT_EQ(call(0x0000).ax, 0xFFFF);
  // Functions 7 and 8 limit x to 0..100 and y to 0..0, function 0Fh sets 15 mickeys per 8
  // positions, and function 4 puts the pointer at the origin.
  call(0x0007, 0, 100);
  call(0x0008, 0, 0);
  call(0x000F, 15, 15);
  call(0x0004, 0, 0);
  // 15 mickeys make 8 positions; 1 mickey alone makes none until more follow.
  machine().mouse().Move(15, 0);
  EXPECT_EQ(call(0x0003).cx, 8);
  // Each single mickey is worth 8/15 of a position. Only if the fractions add up do fifteen of
  // them make the 8 positions that lead to 16.
  for (int i = 0; i < 15; ++i) machine().mouse().Move(1, 0);
  EXPECT_EQ(call(0x0003).cx, 16);
  // 1000 mickeys would be 533 positions, so x stops at its limit of 100; y cannot leave 0, as both
  // its limits are 0.
  machine().mouse().Move(1000, 50);
  auto r = call(0x0003);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 0);
  machine().mouse().Move(-1000, 0);
  EXPECT_EQ(call(0x0003).cx, 0);
  // Setting the position obeys the limits as well: 250 becomes 100.
  call(0x0004, 250, 7);
  EXPECT_EQ(call(0x0003).cx, 100);
  machine().mouse().SetButton(0, true);
  machine().mouse().SetButton(1, true);
  EXPECT_EQ(call(0x0003).bx, 3);
}

TEST_F(MachineTest, MouseDriverKindsAnswerAsTheirDriversDo) {
  struct Case {
    platform::MouseDriverKind kind;
    // AX after function 21h, AX after function 0, and the segment of the interrupt vector. A
    // driver that doesn't know function 21h leaves AX at 0021h.
    std::uint16_t softReset, reset, vectorSegment;
  };
  const Case cases[] = {
      {platform::MouseDriverKind::kComplete, 0xFFFF, 0xFFFF, 0x0D41},
      {platform::MouseDriverKind::kWithoutSoftReset, 0x0021, 0xFFFF, 0x0D41},
      {platform::MouseDriverKind::kAbsent, 0x0021, 0x0000, 0xF000},
      {platform::MouseDriverKind::kNoVector, 0x0021, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    platform::MachineConfig config;
    config.mouse = c.kind;
    Reboot(config);
    platform::Registers r;
    r.ax = 0x0021;
    machine().Interrupt(0x33, r);
    EXPECT_EQ(r.ax, c.softReset);
    r.ax = 0x0000;
    machine().Interrupt(0x33, r);
    EXPECT_EQ(r.ax, c.reset);
    // A vector is four bytes, offset then segment, so the segment of interrupt 33h is at
    // 0000:00CE.
    EXPECT_EQ(machine().Read16(0x0000, 0x33 * 4 + 2), c.vectorSegment);
  }
}

TEST_F(MachineTest, GamePortOneShotRunsLongerToTheRight) {
  // Writing to 201h starts the one-shot, and bit 0 reads 1 until it runs out. The number of such
  // reads is how a program measures the stick.
  auto passes = [&] {
    machine().Out8(0x201, 0);
    int n = 0;
    while (machine().In8(0x201) & 1) ++n;
    return n;
  };
  machine().gamePort().SetAxis(-1);
  int left = passes();
  machine().gamePort().SetAxis(0);
  int centre = passes();
  machine().gamePort().SetAxis(1);
  int right = passes();
  EXPECT_EQ(left, platform::GamePort::kPassesLeft);
  EXPECT_LT(left, centre);
  EXPECT_LT(centre, right);
  EXPECT_EQ(right, platform::GamePort::kPassesRight);
  // Buttons read 0 while pressed.
  EXPECT_EQ(machine().In8(0x201) & 0x30, 0x30);
  // The event is due now, so the next read of the port already shows it: bit 5 falls and bit 4
  // stays set.
  machine().QueueInput(InputEvent::JoyButton(machine().Now(), 2, true));
  EXPECT_EQ(machine().In8(0x201) & 0x30, 0x10);

  platform::MachineConfig unplugged;
  unplugged.joystick = false;
  Reboot(unplugged);
  // With interrupts off (as while timing a one-shot) the polls are counted, not skipped.
  machine().DisableInterrupts();
  machine().Out8(0x201, 0);
  // Without a joystick bit 0 never falls, so a measuring loop ends only by its own count. Skipping
  // ahead here would push the clock past the limit checked below.
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(machine().In8(0x201), 0xFF);
  machine().EnableInterrupts();
  EXPECT_LT(machine().Now(), platform::kSecond);
}

TEST_F(MachineTest, PortTrafficIsRecordedWithWordWritesAsOne) {
  machine().RecordPorts(true);
  machine().Out16(0x3C4, 0x0F02);
  machine().Out8(0x3CD, 0x11);
  machine().In8(0x3DA);
  auto& log = machine().portLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].port, 0x3C4);
  EXPECT_EQ(log[0].value, 0x0F02);
  EXPECT_TRUE(log[0].word && log[0].write);
  EXPECT_EQ(log[1].value, 0x11);
  EXPECT_FALSE(log[2].write);
  EXPECT_EQ(machine().vga().sequencer(2), 0x0F);
  EXPECT_EQ(machine().vga().bank(), 0x11);
  // The word write took the time of one port access, not of two.
  EXPECT_EQ(log[1].time - log[0].time, platform::kPortAccessCost);
}

TEST_F(MachineTest, BankedWritesLandBeyondTheVisibleScreen) {
  SetMode(0x13);
  machine().Out8(0x3CD, 0x11);
  machine().Write8(0xA000, 0x0000, 7);  // linear 65536
  machine().Out8(0x3CD, 0x00);
  for (int p = 0; p < 4; ++p) {
    // The visible screen uses the first 16000 addresses of each plane; linear 65536 is plane 0 at
    // 16384, just past them.
    for (std::size_t a = 0; a < 16000; ++a) ASSERT_EQ(machine().vga().plane(p, a), 0);
  }
  EXPECT_EQ(machine().vga().plane(0, 65536 / 4), 7);
}

TEST_F(MachineTest, BiosPixelWriteAndWaitService) {
  SetMode(0x13);
  platform::Registers r;
  r.ax = 0x0C0F;
  r.cx = 160;
  r.dx = 100;
  machine().Interrupt(0x10, r);
  // Pixel (160, 100) is linear 32160, which is plane 0 at 8040.
  EXPECT_EQ(machine().vga().plane(0, 100 * 80 + 40), 15);

  Nanos before = machine().Now();
  r = {};
  r.ax = 0x8600;
  r.cx = 1;
  // The wait is CX:DX microseconds: 1 * 65536 + 34464 = 100000.
  r.dx = 34464;  // 100000 us
  machine().Interrupt(0x15, r);
  EXPECT_EQ(machine().Now() - before, 100 * kMillisecond + platform::kDriverCallCost);
  EXPECT_FALSE(r.carry);
}

TEST_F(MachineTest, SpeakerChangesBecomeATimeline) {
  machine().Out8(0x43, 0xB6);
  machine().Out8(0x42, 5965 & 0xFF);
  machine().Out8(0x42, 5965 >> 8);
  machine().Out8(0x61, 3);
  machine().Out8(0x61, 0);
  const auto tl = Heard();
  ASSERT_EQ(tl.size(), 3u);
  EXPECT_EQ(tl[0].divisor, 5965u);
  EXPECT_FALSE(tl[0].sounding());
  EXPECT_TRUE(tl[1].sounding());
  EXPECT_FALSE(tl[2].sounding());
  EXPECT_EQ(tl[2].time - tl[1].time, platform::kPortAccessCost);
}

TEST_F(MachineTest, TheTimeLimitStopsAWaitingProgram) {
  platform::MachineConfig config;
  config.maxTime = 3 * kSecond;
  Reboot(config);
  // No input is queued, so only the limit can end this loop. The clock must stop exactly on it,
  // not at an edge beyond.
  EXPECT_THROW(
      {
        while (machine().Read16(0x40, 0x1A) == machine().Read16(0x40, 0x1C)) {
        }
      },
      platform::TimeLimitReached);
  EXPECT_EQ(machine().Now(), 3 * kSecond);
}

// Input waiting for its time is kept in 16 bytes: every kind comes back as
// it went in, the extremes of its values too, and in time order, events of
// one time in the order they were queued.
TEST_F(MachineTest, QueuedInputComesBackWholeAndInOrder) {
  const InputEvent events[] = {
      InputEvent::Key(3 * kSecond, 0xE1, 0x0C),
      InputEvent::MouseMove(1 * kSecond, INT32_MIN, INT32_MAX),
      InputEvent::MouseButton(1 * kSecond, 1, true),
      InputEvent::JoyAxis(2 * kSecond, -0.123456789012345),
      InputEvent::JoyButton(2 * kSecond, 2, false),
      InputEvent::MouseButton(1 * kSecond, 0, false),
      InputEvent::Key(platform::Nanos{1} << 59, 'z', 0x2C),
  };
  const int order[] = {1, 2, 5, 3, 4, 0, 6};
  machine().RecordInput(true);
  for (const InputEvent& e : events) machine().QueueInput(e);
  EXPECT_EQ(machine().PendingInput(), std::size(events));
  EXPECT_EQ(machine().NextInputTime(), 1 * kSecond);
  machine().AdvanceTo(4 * kSecond);
  EXPECT_EQ(machine().PendingInput(), 1u);
  EXPECT_EQ(machine().NextInputTime(), platform::Nanos{1} << 59);
  const std::vector<InputEvent>& got = machine().recordedInput();
  ASSERT_EQ(got.size(), std::size(events) - 1);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const InputEvent& want = events[order[i]];
    EXPECT_EQ(got[i].time, want.time);
    EXPECT_EQ(got[i].kind, want.kind);
    EXPECT_EQ(got[i].character, want.character);
    EXPECT_EQ(got[i].scan, want.scan);
    EXPECT_EQ(got[i].dx, want.dx);
    EXPECT_EQ(got[i].dy, want.dy);
    EXPECT_EQ(got[i].button, want.button);
    EXPECT_EQ(got[i].down, want.down);
    EXPECT_EQ(got[i].axis, want.axis);
  }
}

TEST(DosFilesTest, HostErrorsBecomeDosCodes) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("rf_dos_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::DosFiles files;
  std::uint16_t h = 0;
  EXPECT_EQ(files.Open((dir / "missing.dat").string(), platform::DosAccess::kReadWrite, h), 2);
  EXPECT_EQ(files.Open((dir / "nodir" / "x.dat").string(), platform::DosAccess::kRead, h), 3);
  EXPECT_EQ(files.Open(dir.string(), platform::DosAccess::kReadWrite, h), 5);
  ASSERT_EQ(files.Create((dir / "a.dat").string(), h), 0);
  std::uint8_t b[2] = {1, 2};
  std::uint16_t done = 0;
  EXPECT_EQ(files.Write(h, b, 2, done), 0);
  EXPECT_EQ(done, 2);
  std::uint32_t pos = 0;
  EXPECT_EQ(files.Seek(h, platform::DosSeek::kStart, 0, pos), 0);
  EXPECT_EQ(files.Read(h, b, 2, done), 0);
  // Reading at the end of the file is a success with a count of 0, not an error.
  EXPECT_EQ(files.Read(h, b, 2, done), 0);
  EXPECT_EQ(done, 0);  // end of file
  EXPECT_EQ(files.Close(h), 0);
  EXPECT_EQ(files.Close(h), 6);
  EXPECT_EQ(files.Delete((dir / "a.dat").string()), 0);
  EXPECT_EQ(files.Delete((dir / "a.dat").string()), 2);
  fs::remove_all(dir);
}

// What a program and a host can see of a machine, as text, to compare two.
std::string Observed(Machine& m) {
  // Observing changes the machine: the interrupt and port reads cost time, and the last step
  // leaves a file open. The clock is therefore read first, and two machines compare fairly only if
  // each is observed the same number of times.
  std::ostringstream seen;
  seen << m.Now() << " " << m.Ticks() << " " << m.RetraceCount() << " " << m.PendingInput() << " "
       << m.recordedInput().size() << " " << m.portLog().size() << " " << m.skips() << " ["
       << m.ConsoleOutput() << "] " << m.TraceLines().size() << " " << m.ProgramPath() << " "
       << m.InterruptsEnabled();
  const platform::Vga& vga = m.vga();
  seen << " mode " << int{vga.mode()} << " bank " << int{vga.bank()};
  for (std::uint8_t i = 0; i < 8; ++i) seen << " " << int{vga.sequencer(i)};
  for (std::uint8_t i = 0; i < 0x19; ++i) seen << " " << int{vga.crtc(i)};
  for (int i = 0; i < 256; ++i) {
    for (std::uint8_t c : vga.dac(i)) seen << " " << int{c};
  }
  // Folds all plane bytes into one number, wrapping at 64 bits; the factor makes the order of the
  // bytes count.
  std::uint64_t planes = 0;
  for (int p = 0; p < 4; ++p) {
    for (std::size_t a = 0; a < platform::Vga::kPlaneSize; ++a)
      planes = planes * 31 + vga.plane(p, a);
  }
  seen << " planes " << planes;
  platform::Registers r;
  r.ax = 0x0003;  // the mouse's position and buttons
  m.Interrupt(0x33, r);
  seen << " mouse " << r.bx << " " << r.cx << " " << r.dx;
  seen << " port " << int{m.In8(0x201)} << " keys " << m.Read16(0x40, 0x1A) << " "
       << m.Read16(0x40, 0x1C);
  std::uint16_t handle = 0;
  // The handle number tells whether earlier files still occupy handles. It is read after Create
  // has set it, because << evaluates its left side first.
  seen << " open " << m.files().Create(m.ProgramPath() + ".probe", handle) << " " << handle;
  return seen.str();
}

// A restarted machine is a new machine: nothing of what ran on it before remains.
// Input from a source in time order is drawn only as its time comes, and
// the PC receives it exactly as if it had all been queued at the start:
// what is due at once takes effect at once, and other input of the same
// time comes after it.
TEST(MachineInputSourceTest, DrawnAsItsTimeComesAsIfAllWereQueuedAtTheStart) {
  const std::vector<InputEvent> script = {
      InputEvent::Key(0, 'a', 0x1E),  // due at the start
      InputEvent::MouseButton(1 * kSecond, 0, true),
      InputEvent::MouseButton(1 * kSecond, 0, false),
      InputEvent::Key(2 * kSecond, 'b', 0x30),
      InputEvent::Key(3 * kSecond, 'c', 0x2E),
  };
  // Input from the host meanwhile, at the script's times and between them.
  const std::vector<std::pair<platform::Nanos, InputEvent>> host = {
      {500 * kMillisecond, InputEvent::Key(2 * kSecond, 'x', 0x2D)},
      {2 * kSecond, InputEvent::JoyButton(2 * kSecond, 1, true)},
  };
  auto run = [&](bool fromSource, std::size_t& drawnByHalfASecond) {
    Machine m(platform::MachineConfig{});
    m.RecordInput(true);
    std::size_t given = 0;
    if (fromSource) {
      m.QueueInputFrom([&](InputEvent& e) {
        if (given == script.size()) return false;
        e = script[given++];
        return true;
      });
    } else {
      for (const InputEvent& e : script) m.QueueInput(e);
      given = script.size();
    }
    for (const auto& [at, e] : host) {
      m.AdvanceTo(at);
      if (at == 500 * kMillisecond) drawnByHalfASecond = given;
      m.QueueInput(e);
    }
    m.AdvanceTo(4 * kSecond);
    EXPECT_EQ(m.PendingInput(), 0u);
    return m.recordedInput();
  };
  std::size_t all = 0, drawn = 0;
  const std::vector<InputEvent> queued = run(false, all);
  const std::vector<InputEvent> sourced = run(true, drawn);
  EXPECT_EQ(drawn, 2u);  // the key due at once, and the next one looked at
  ASSERT_EQ(sourced.size(), queued.size());
  for (std::size_t i = 0; i < queued.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sourced[i].time, queued[i].time);
    EXPECT_EQ(sourced[i].kind, queued[i].kind);
    EXPECT_EQ(sourced[i].character, queued[i].character);
    EXPECT_EQ(sourced[i].button, queued[i].button);
    EXPECT_EQ(sourced[i].down, queued[i].down);
  }
}

// A replay taken over: what the script still had never arrives, the player's
// input does, and neither the time limit nor the recorded end stops the run.
TEST(MachineHandOverTest, DropsTheScriptsRestAndItsEnd) {
  for (bool endFromOutside : {false, true}) {
    SCOPED_TRACE(endFromOutside);
    platform::MachineConfig config;
    (endFromOutside ? config.endAt : config.maxTime) = 2 * kSecond;
    Machine m(config);
    m.RecordInput(true);
    int given = 0;
    m.QueueInputFrom([&](InputEvent& e) {
      if (given == 3) return false;
      e = InputEvent::Key((given++ + 1) * 500 * kMillisecond, 'a', 0x1E);
      return true;
    });
    m.QueueInput(InputEvent::Key(1500 * kMillisecond, 'q', 0x10));
    m.AdvanceTo(600 * kMillisecond);
    m.HandOverControls();
    EXPECT_EQ(m.PendingInput(), 0u);
    m.QueueInput(InputEvent::Key(700 * kMillisecond, 'b', 0x30));
    EXPECT_NO_THROW(m.AdvanceTo(5 * kSecond));
    EXPECT_FALSE(m.endedFromOutside());
    std::string keys;
    for (const InputEvent& e : m.recordedInput()) keys += static_cast<char>(e.character);
    EXPECT_EQ(keys, "ab");
  }
}

// A restarted machine is a new machine: nothing of what ran on it before remains.
TEST(MachineRestartTest, LeavesNothingOfWhatRanBefore) {
  rotorflug::testing::ScratchDir dir("restart");
  ASSERT_TRUE(dir.made());
  const std::string program = (dir.path() / "PROG.EXE").string();
  platform::MachineConfig used;
  used.programPath = program;
  Machine m(used);
  platform::Registers r;
  r.ax = 0x13;
  m.Interrupt(0x10, r);
  m.Out16(0x3C4, 0x0604);  // Mode X, a plane chosen, a bank and a start address
  m.Out16(0x3C4, 0x0402);
  m.Out8(0x3CD, 0x02);
  m.Out16(0x3D4, 0x120C);
  m.Out8(0x3C8, 7);
  // Leaves the colour unfinished after one component, so a restart must also forget the DAC's
  // place within it.
  m.Out8(0x3C9, 63);
  std::vector<std::uint8_t> bytes(3000, 0x5A);
  m.WriteVideoBytes(100, bytes.data(), bytes.size());
  m.RecordInput(true);
  m.RecordPorts(true);
  m.QueueInput(InputEvent::MouseMove(10 * kMillisecond, 300, -200));
  m.QueueInput(InputEvent::MouseButton(20 * kMillisecond, 0, true));
  m.QueueInput(InputEvent::Key(30 * kMillisecond, 'a', 0x1E));
  m.QueueInput(InputEvent::JoyAxis(40 * kMillisecond, 0.7));
  // The earlier events are due before the clock stops at 2 s; this one is still pending then, so
  // the restart has to drop the queue too.
  m.QueueInput(InputEvent::Key(5 * kSecond, 'b', 0x30));
  m.DisableInterrupts();
  m.AdvanceTo(2 * kSecond);
  m.ConsoleWrite("before");
  m.Trace("\"event\":\"before\"");
  std::uint16_t handle = 0;
  ASSERT_EQ(m.files().Create(program + ".old", handle), 0);

  platform::MachineConfig next;
  next.programPath = program;
  next.mouse = platform::MouseDriverKind::kWithoutSoftReset;
  next.joystick = false;
  next.maxTime = 9 * kSecond;
  m.Restart(next);
  // Has the same configuration but no past, so any difference in the text is something the restart
  // left behind.
  Machine fresh(next);
  EXPECT_EQ(Observed(m), Observed(fresh));
  EXPECT_EQ(m.config().mouse, next.mouse);
  EXPECT_EQ(m.config().maxTime, next.maxTime);
  // The old machine's open file was closed with it.
  EXPECT_EQ(m.files().Close(handle), fresh.files().Close(handle));
}

}  // namespace
