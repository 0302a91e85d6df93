// The keyboard through the BIOS buffer, the tick clock, waits and the speaker.
#include <cstdint>
#include <vector>

#include "devices/keyboard_clock_speaker.h"
#include "support/pc_fixture.h"

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;

class KeyboardTest : public rotorflug::testing::PcTest {
 protected:
  void Type(std::uint8_t character, std::uint8_t scan, Nanos at = -1) {
    machine().QueueInput(InputEvent::Key(at < 0 ? machine().Now() : at, character, scan));
  }
};

TEST_F(KeyboardTest, ReadKeyReturnsTheFirstKeyAndDropsTheRest) {
  Type('j', 0x24);
  Type('n', 0x31);
  std::uint8_t scan = 0;
  EXPECT_EQ(ReadKey(scan), 'j');
  EXPECT_EQ(scan, 0x24);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, KeyWaitingLeavesTheKeyForReadKey) {
  EXPECT_FALSE(KeyWaiting());
  Type(27, 0x01);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  Nanos before = machine().Now();
  std::uint8_t scan = 0;
  EXPECT_EQ(ReadKey(scan), 27);
  EXPECT_LT(machine().Now() - before, kMillisecond);  // it was there: no waiting
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, ReadKeyWaitsForAKey) {
  Type('x', 0x2D, 3 * kSecond);
  std::uint8_t scan = 0;
  EXPECT_EQ(ReadKey(scan), 'x');
  EXPECT_GE(machine().Now(), 3 * kSecond);
}

TEST_F(KeyboardTest, KeysComeWithTheirCharactersAndScanCodes) {
  struct Key {
    std::uint8_t character, scan;
  };
  const std::vector<Key> keys = {
      {27, 0x01},    // Esc
      {8, 0x0E},     // Backspace
      {13, 0x1C},    // Enter
      {0x00, 0x4B},  // cursor left from the main keypad's BIOS
      {0xE0, 0x4D},  // cursor right from the separate cursor block
      {0x84, 0x28},  // ä on a German keyboard
  };
  for (Key k : keys) {
    Type(k.character, k.scan);
    std::uint8_t scan = 0;
    EXPECT_EQ(ReadKey(scan), k.character);
    EXPECT_EQ(scan, k.scan);
  }
}

TEST_F(KeyboardTest, TheBufferWrapsAroundOverTime) {
  // Batches of keys typed between reads; head and tail go round the 16 slots
  // several times, and a batch of 16 fills the buffer (the 16th is dropped).
  const std::vector<int> batches = {1, 3, 15, 2, 16, 1, 1, 7, 5, 4, 9, 1, 16, 2};
  std::uint8_t next = 0;
  Nanos t = 0;
  for (int size : batches) {
    t += 100 * kMillisecond;
    std::uint8_t first = next;
    for (int i = 0; i < size; ++i, ++next)
      Type(static_cast<std::uint8_t>('A' + next % 26), next, t);
    std::uint8_t scan = 0xFF;
    EXPECT_EQ(ReadKey(scan), 'A' + first % 26);
    EXPECT_EQ(scan, first);
    EXPECT_FALSE(KeyWaiting());
  }
}

class SpeakerTest : public rotorflug::testing::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    SpeakerInit();
    machine().RecordPorts(true);
    machine().portLog().clear();
  }

  struct Write {
    std::uint16_t port;
    std::uint16_t value;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> Writes() {
    std::vector<Write> w;
    for (const platform::PortAccess& a : machine().portLog()) {
      if (a.write) w.push_back({a.port, a.value});
    }
    machine().portLog().clear();
    return w;
  }
};

TEST_F(SpeakerTest, InitSetsChannelTwoToASquareWave) {
  Reboot({});
  machine().RecordPorts(true);
  SpeakerInit();
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x43, 0xB6}}));
}

TEST_F(SpeakerTest, ToneOnProgramsTheDivisorAndSwitchesOn) {
  struct Case {
    std::uint16_t frequency;
    std::uint32_t divisor;
  };
  // 18 Hz: 66287 no longer fits, its low 16 bits are what the timer gets.
  for (Case c : {Case{200, 5965}, Case{500, 2386}, Case{17000, 70}, Case{18, 751}}) {
    ToneOn(c.frequency);
    std::uint16_t low = c.divisor & 0xFF, high = c.divisor >> 8;
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x42, low}, {0x42, high}, {0x61, 3}})) << c.frequency;
    const platform::ToneState& now = machine().speaker().current();
    EXPECT_EQ(now.divisor, c.divisor);
    EXPECT_TRUE(now.sounding());
  }
}

TEST_F(SpeakerTest, ToneOffSilencesAndANewToneChangesPitchAtOnce) {
  ToneOn(200);
  ToneOn(500);  // no mode byte again: the pitch changes in place
  EXPECT_EQ(machine().speaker().current().divisor, 2386u);
  EXPECT_TRUE(machine().speaker().current().sounding());
  Writes();
  ToneOff();
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x61, 0}}));
  EXPECT_FALSE(machine().speaker().current().sounding());
}

TEST_F(SpeakerTest, ToneOfZeroHertzIsSilence) {
  ToneOn(300);
  Writes();
  ToneOn(0);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x61, 0}}));
  EXPECT_FALSE(machine().speaker().current().sounding());
}

using ClockTest = rotorflug::testing::PcTest;

TEST_F(ClockTest, WaitMsAsksTheBiosForMicroseconds) {
  // The wait service takes CX:DX microseconds: 100 ms is CX = 1, DX = 34464.
  for (std::uint16_t n : {0, 1, 100, 65535}) {
    Nanos before = machine().Now();
    WaitMs(n);
    EXPECT_EQ(machine().Now() - before - platform::kDriverCallCost, n * kMillisecond) << n;
  }
}

TEST_F(ClockTest, TickCountHoldsWithinATickAndCountsEighteenPointTwoPerSecond) {
  std::int32_t first = TickCount();
  EXPECT_EQ(TickCount(), first);
  machine().AdvanceTo(platform::TickStart(5) + 10);
  EXPECT_EQ(TickCount(), 5);
  EXPECT_EQ(TickCount(), 5);
  machine().AdvanceTo(10 * kSecond);
  EXPECT_EQ(TickCount(), 182);
  machine().AdvanceTo(100 * kSecond);
  EXPECT_EQ(TickCount(), 1820);
}

TEST_F(ClockTest, TickCountIsNeverTornWhenTheLowWordCarries) {
  // Around tick 65536 (about an hour after start) the timer carries into the
  // high word; a read that straddles the carry must not come out 65536 off.
  const Nanos carry = platform::TickStart(65536);
  for (Nanos early = 0; early <= 1000; early += 50) {
    platform::MachineConfig config;
    config.maxTime = 2 * carry;
    Reboot(config);
    machine().AdvanceTo(carry - early);
    std::int32_t t = TickCount();
    EXPECT_TRUE(t == 65535 || t == 65536) << t << " read " << early << " ns before the carry";
  }
}

}  // namespace
