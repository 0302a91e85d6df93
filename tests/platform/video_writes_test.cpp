// CPU writes to A000h land where the card puts them in every write mode the
// Sequencer can be in, bytes and words alike, in every bank.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "support/pc_fixture.h"

namespace {

using rotorflug::testing::PcTest;

// One write to try: the card's state (chain-4 or planar, Map Mask, bank) and the access itself.
// Bit p of mapMask enables plane p. With word set, the access covers offset and the byte after it,
// counted in 16 bits, so FFFFh is followed by 0 of the same bank.
struct WriteCase {
  bool chain4;
  std::uint8_t mapMask;
  std::uint8_t bank;
  std::uint16_t offset;
  bool word;
};

// Puts the machine in mode 13h before each test body, so the bodies set the Sequencer and the bank
// on top of a fresh mode. The TEST_F below shares this fixture but has no parameter, so SetUp must
// not call GetParam().
class VideoWritesTest : public PcTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    platform::Registers r;
    r.ax = 0x13;
    machine().Interrupt(0x10, r);
  }
};

// Where byte `offset` of the window goes: (plane, address) for every plane it is written to.
std::vector<std::pair<int, std::size_t>> Targets(const WriteCase& c, std::uint16_t offset) {
  // This is the test's own model of the card, independent of the machine's code. An empty result
  // means that the byte is dropped, as with a Map Mask of 0.
  std::vector<std::pair<int, std::size_t>> t;
  // The low four bits of the bank pick a 64 KB piece of video memory: bank 3 and offset FFFFh give
  // 3FFFFh.
  std::size_t linear = static_cast<std::size_t>(c.bank & 0x0F) * 0x10000 + offset;
  for (int p = 0; p < 4; ++p) {
    if (!(c.mapMask >> p & 1)) continue;
    if (c.chain4) {
      // In chain-4 the two low address bits choose the plane, so a byte reaches one plane at most,
      // and none if the mask bars that plane. With mask 05h, offset 1002 goes to plane 2 at 250,
      // while 1003 belongs to plane 3 and is lost.
      if (static_cast<int>(linear & 3) == p) t.emplace_back(p, linear >> 2);
    } else {
      // Without chain-4 the same address is written in each enabled plane, and an address past the
      // plane's end folds back into it.
      t.emplace_back(p, linear % platform::Vga::kPlaneSize);
    }
  }
  return t;
}

TEST_P(VideoWritesTest, LandOnThePlanesTheModeAndMapMaskChoose) {
  const WriteCase c = GetParam();
  platform::Vga& vga = machine().vga();
  // Every plane byte near where the write could go marked, to see what it leaves alone.
  WriteCase any = c;
  // With all planes enabled, Targets also names the places the real mask bars, so the test sees a
  // write that ignores the mask. Without this, a mask of 0 would leave nothing to watch.
  any.mapMask = 0x0F;
  std::vector<std::size_t> watched;
  for (std::uint16_t o : {c.offset, static_cast<std::uint16_t>(c.offset + 1)}) {
    for (auto [p, a] : Targets(any, o)) {
      // Two bytes on either side of each target are watched too. The sum is unsigned, so for an
      // address of 0 or 1 it wraps round before the modulo, which brings it to the plane's top if
      // the plane size is a power of two.
      for (std::size_t d = 0; d < 5; ++d)
        watched.push_back((a + d - 2) % platform::Vga::kPlaneSize);
    }
  }
  for (std::size_t a : watched) {
    for (int p = 0; p < 4; ++p) vga.setPlane(p, a, 0xEE);
  }
  // A word sent to 3C4h carries the register index in its low byte and the data in its high byte.
  // Index 4 is Memory Mode, where bit 3 (the difference between 0Eh and 06h) switches chain-4 on;
  // index 2 is the Map Mask.
  machine().Out16(0x3C4, static_cast<std::uint16_t>((c.chain4 ? 0x0E : 0x06) << 8 | 0x04));
  machine().Out16(0x3C4, static_cast<std::uint16_t>(c.mapMask << 8 | 0x02));
  machine().Out8(0x3CD, c.bank);
  if (c.word) {
    // The low byte goes to the lower offset: A5h at offset, 5Ah at the next one. Different halves
    // show a swap of the two.
    machine().Write16(0xA000, c.offset, 0x5AA5);
  } else {
    machine().Write8(0xA000, c.offset, 0xA5);
  }
  // A5h (the low byte) or 5Ah (the high byte) where written, the mark everywhere else.
  auto expected = [&](int p, std::size_t a) -> std::uint8_t {
    for (auto t : Targets(c, c.offset))
      if (t == std::pair{p, a}) return 0xA5;
    if (c.word) {
      for (auto t : Targets(c, static_cast<std::uint16_t>(c.offset + 1)))
        if (t == std::pair{p, a}) return 0x5A;
    }
    // The mark differs from both written values, so a stray byte and a missing one both show.
    return 0xEE;
  };
  for (std::size_t a : watched) {
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(vga.plane(p, a), expected(p, a)) << "plane " << p << " at " << a;
  }
}

// Offset 63998 is the last word of the 64000-byte screen: chain-4 puts its bytes in planes 2 and 3
// at 15999. For the wrapping word in bank 3, the first byte goes to plane 3 at FFFFh and the
// second, from 30000h, to plane 0 at C000h.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoWritesTest,
    ::testing::Values(WriteCase{true, 0x0F, 0, 321, false}, WriteCase{true, 0x0F, 0, 63998, true},
                      WriteCase{true, 0x05, 0, 1002, true},  // chain-4 still obeys the Map Mask
                      WriteCase{true, 0x0F, 0x03, 0xFFFF, true},  // the word wraps in the window
                      WriteCase{false, 0x0F, 0, 100, false}, WriteCase{false, 0x0F, 0, 16000, true},
                      WriteCase{false, 0x0F, 0x03, 0xFFFE, true},
                      WriteCase{false, 0x0F, 0x02, 0xFFFF, true},
                      WriteCase{false, 0x04, 0, 200, false}, WriteCase{false, 0x08, 0, 201, true},
                      WriteCase{false, 0x05, 0, 300, false},
                      WriteCase{false, 0x0B, 0x01, 301, true},
                      WriteCase{false, 0x00, 0, 400, true}));

TEST_F(VideoWritesTest, TextModeTakesNoWritesAtA000) {
  platform::Registers r;
  r.ax = 0x03;
  machine().Interrupt(0x10, r);
  machine().Write8(0xA000, 10, 1);
  machine().Write16(0xA000, 20, 0x0101);
  // Had the writes gone through, offsets 10, 20 and 21 would land at those same addresses in
  // planar mode, or at 2 and 5 in chain-4. The first 32 bytes of each plane cover both.
  for (int p = 0; p < 4; ++p) {
    for (std::size_t a = 0; a < 32; ++a) EXPECT_EQ(machine().vga().plane(p, a), 0);
  }
}

// A host converts the picture again only when the card's change count has
// moved: every way the picture can change moves it.
TEST(VideoChangesTest, EveryWriteThatCanChangeThePictureCountsAsAChange) {
  // The plane and pixel calls read the whole array: 4 planes of 5 bytes by 20 rows are 400 bytes.
  // The planes lie 100 bytes apart.
  const std::uint8_t bytes[400] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    bool chain4;
    std::uint8_t mapMask;
    std::function<void(platform::Machine&)> write;
  };
  const Case cases[] = {
      {"a byte in chain-4", true, 0x0F, [](auto& m) { m.Write8(0xA000, 5, 9); }},
      {"a byte in one plane", false, 0x04, [](auto& m) { m.Write8(0xA000, 5, 9); }},
      {"a byte in all planes", false, 0x0F, [](auto& m) { m.Write8(0xA000, 5, 9); }},
      {"a word", false, 0x0F, [](auto& m) { m.Write16(0xA000, 6, 0x0909); }},
      {"a run of bytes", false, 0x02, [&](auto& m) { m.WriteVideoBytes(7, bytes, 8); }},
      {"a fill of words", false, 0x0F, [](auto& m) { m.FillVideoWords(0, 0x0909, 100); }},
      {"a fill in chain-4", true, 0x0F, [](auto& m) { m.FillVideoWords(0, 0x0909, 100); }},
      {"a rectangle", false, 0x01, [&](auto& m) { m.WriteVideoRect(3, bytes, 5, 20, 80); }},
      {"planes", false, 0x0F, [&](auto& m) { m.WriteVideoPlanes(3, bytes, 100, 5, 20, 80); }},
      {"pixels", false, 0x0F, [&](auto& m) { m.WriteVideoPixels(3, bytes, 5, 20, 80); }},
      {"a DAC entry", true, 0x0F,
       [](auto& m) {
         // One of the entry's three colour components is enough: the count must have moved before
         // green and blue follow.
         m.Out8(0x3C8, 0);
         m.Out8(0x3C9, 63);
       }},
      {"a mode set", true, 0x0F,
       [](auto& m) {
         platform::Registers r;
         r.ax = 0x13;
         m.Interrupt(0x10, r);
       }},
      {"a plane byte set from outside", true, 0x0F, [](auto& m) { m.vga().setPlane(2, 0, 9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Machine m;
    platform::Registers r;
    r.ax = 0x13;
    m.Interrupt(0x10, r);
    m.Out16(0x3C4, static_cast<std::uint16_t>((c.chain4 ? 0x0E : 0x06) << 8 | 0x04));
    m.Out16(0x3C4, static_cast<std::uint16_t>(c.mapMask << 8 | 0x02));
    // Taken after the mode set and the Sequencer writes, so that what they add to the count cannot
    // pass for the effect of the case's own write.
    const std::uint64_t before = m.vga().changes();
    // CRTC register 0Ch, the high byte of the start address, gets 10h.
    m.Out16(0x3D4, 0x100C);  // a start address: the monitor compares it itself
    m.In8(0x3DA);
    EXPECT_EQ(m.vga().changes(), before) << "no change yet";
    c.write(m);
    EXPECT_GT(m.vga().changes(), before);
  }
  // A count means something only together with its card's number: two cards could reach the same
  // count with different pictures.
  platform::Machine a, b;
  EXPECT_NE(a.vga().card(), b.vga().card()) << "two cards' counts are never taken for each other";
  const std::uint64_t card = a.vga().card();
  a.Restart({});
  EXPECT_NE(a.vga().card(), card) << "nor a card's before and after a restart";
}

// What a monitor saw: the time of each retrace and the screen's bytes then.
class Monitor : public platform::Host {
 public:
  std::vector<std::pair<platform::Nanos, std::vector<std::uint8_t>>> seen;
  // Draws from the latched start address into a buffer of its own for each retrace, so later
  // writes to video memory leave the recorded screens as they were.
  void OnRetrace(platform::Machine& m, platform::Nanos t) override {
    std::vector<std::uint8_t> screen(320 * 200);
    m.vga().RenderIndices(m.LatchedStartAddress(), screen.data());
    seen.emplace_back(t, std::move(screen));
  }
  // Reports the whole wait as done at once, so the test spends no real time on it.
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view) override {}
};

enum class RunKind { kBytes, kWords, kRect, kPlanes, kPixels, kPoints };

// The cases fill this by position, so rectangles give a word of 0 just to reach width. For planes,
// pixels and points the single writes set the Map Mask themselves, and mapMask is merely the state
// beforehand.
struct RunCase {
  const char* what;
  bool chain4;
  std::uint8_t mapMask;
  std::uint16_t offset;
  RunKind kind;
  std::size_t count;       // bytes, words or rows (of each plane)
  std::uint16_t word = 0;  // the words' value
  std::size_t width = 0;   // a rectangle's bytes per row
};

// A planar row of 320 pixels takes 80 addresses, four pixels to each.
constexpr std::uint16_t kRectStride = 80;

// A run of writes in one call is the same as its single writes: the same
// bytes, the same virtual time, and a retrace inside it sees the same half.
TEST(VideoRunsTest, WriteWhatTheirSingleWritesWriteAndWhenTheyDo) {
  using enum RunKind;
  // Rectangles can wrap between rows as well as inside one: from FE80h, row 4 starts at FFC0h and
  // row 5 at 0010h. Offset 16000 + 805 is row 10, byte 5 of the page at 16000. The fills use words
  // with equal and with unequal halves.
  const RunCase cases[] = {
      {"tile row, one plane", false, 0x02, 4000, kBytes, 5},
      {"bytes across a retrace", false, 0x01, 0, kBytes, 2000},
      {"bytes in chain-4", true, 0x0F, 63000, kBytes, 1500},
      {"bytes in all planes across a retrace", false, 0x0F, 100, kBytes, 3000},
      {"bytes wrapping at FFFFh", false, 0x08, 0xFF00, kBytes, 512},
      {"page clear across a retrace", false, 0x0F, 16000, kWords, 8000, 0x5AA5},
      {"black page clear across a retrace", false, 0x0F, 16000, kWords, 8000, 0x0000},
      {"black screen clear in chain-4", true, 0x0F, 0, kWords, 32000, 0x0000},
      {"equal bytes through a Map Mask", true, 0x05, 100, kWords, 500, 0x3333},
      {"words over FFFFh", false, 0x0F, 0xFFF0, kWords, 16, 0x5AA5},
      {"tile, one plane", false, 0x04, 16000 + 805, kRect, 20, 0, 5},
      {"narrow rectangle, one plane", false, 0x01, 300, kRect, 6, 0, 3},
      {"rectangle of eight, one plane", false, 0x02, 301, kRect, 6, 0, 8},
      {"wide rectangle, one plane", false, 0x08, 302, kRect, 6, 0, 13},
      {"rectangle across a retrace", false, 0x01, 100, kRect, 20, 0, 40},
      {"rectangle wrapping at FFFFh", false, 0x08, 0xFF00, kRect, 10, 0, 5},
      {"rectangle in chain-4", true, 0x0F, 1000, kRect, 8, 0, 12},
      {"tile, plane by plane", false, 0x0F, 16000 + 805, kPlanes, 20, 0, 5},
      {"tile's lower rows, plane by plane", false, 0x03, 32000 + 85, kPlanes, 7, 0, 5},
      {"planes across a retrace", false, 0x01, 100, kPlanes, 20, 0, 10},
      {"planes wrapping at FFFFh", false, 0x08, 0xFE80, kPlanes, 6, 0, 5},
      {"planes in chain-4", true, 0x0F, 1000, kPlanes, 8, 0, 5},
      {"tile as pixels", false, 0x0F, 16000 + 805, kPixels, 20, 0, 5},
      {"tile's top rows as pixels", false, 0x02, 32000 + 80 * 187, kPixels, 13, 0, 5},
      {"wide picture as pixels", false, 0x0F, 4000, kPixels, 9, 0, 17},
      {"pixels across a retrace", false, 0x01, 100, kPixels, 20, 0, 10},
      {"pixels wrapping at FFFFh", false, 0x08, 0xFE80, kPixels, 6, 0, 5},
      {"pixels in chain-4", true, 0x0F, 1000, kPixels, 8, 0, 5},
      {"points, each with its Map Mask", false, 0x0F, 4000, kPoints, 60},
      {"points across a retrace", false, 0x01, 100, kPoints, 200},
      {"points in chain-4", true, 0x0F, 1000, kPoints, 30},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Machine single, run;
    Monitor singleSaw, runSaw;
    single.SetHost(&singleSaw);
    run.SetHost(&runSaw);
    const std::size_t planeBytes = c.count * c.width;
    // A rectangle holds one plane's bytes, planes and pixels hold four times that, and points need
    // a byte each. Word fills take their value from the case and leave this buffer unread.
    const std::size_t byteCount = c.kind == kRect                          ? planeBytes
                                  : c.kind == kPlanes || c.kind == kPixels ? 4 * planeBytes
                                                                           : c.count;
    std::vector<std::uint8_t> bytes(byteCount);
    // Since 7 is odd, the values repeat only after 256 bytes, so a byte taken from a neighbouring
    // place shows.
    for (std::size_t i = 0; i < byteCount; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (platform::Machine* m : {&single, &run}) {
      platform::Registers r;
      r.ax = 0x13;
      m->Interrupt(0x10, r);
      // Video memory not black, so that a black fill shows where it went.
      for (int p = 0; p < 4; ++p) {
        for (std::size_t a = 0; a < platform::Vga::kPlaneSize; ++a)
          m->vga().setPlane(p, a, static_cast<std::uint8_t>(a * 13 + p) | 0x80);
      }
      m->Out16(0x3C4, static_cast<std::uint16_t>((c.chain4 ? 0x0E : 0x06) << 8 | 0x04));
      m->Out16(0x3C4, static_cast<std::uint16_t>(c.mapMask << 8 | 0x02));
      // Start 100 us before the next retrace, so that longer runs reach into it.
      m->AdvanceTo(m->NextRetraceTime() - 100 * platform::kMicrosecond);
      // Switched on last, so that the logs compared below start with the run and not with the
      // setup.
      m->RecordPorts(true);
    }
    switch (c.kind) {
      case kBytes:
        for (std::size_t i = 0; i < c.count; ++i)
          single.Write8(0xA000, static_cast<std::uint16_t>(c.offset + i), bytes[i]);
        run.WriteVideoBytes(c.offset, bytes.data(), c.count);
        break;
      case kWords:
        for (std::size_t i = 0; i < c.count; ++i)
          single.Write16(0xA000, static_cast<std::uint16_t>(c.offset + 2 * i), c.word);
        run.FillVideoWords(c.offset, c.word, c.count);
        break;
      case kRect:
        for (std::size_t row = 0; row < c.count; ++row) {
          for (std::size_t i = 0; i < c.width; ++i) {
            // The screen address steps by the stride and wraps at 16 bits, while the source rows
            // are packed without gaps.
            const auto at = static_cast<std::uint16_t>(c.offset + row * kRectStride + i);
            single.Write8(0xA000, at, bytes[row * c.width + i]);
          }
        }
        run.WriteVideoRect(c.offset, bytes.data(), c.width, c.count, kRectStride);
        break;
      case kPlanes:
        // The plane loop has to be the outer one: port log, time and the half-drawn screen at a
        // retrace all depend on the order. Each plane is selected once, with 0102h, 0202h, 0402h
        // and 0802h, and then gets all its rows.
        for (unsigned p = 0; p < 4; ++p) {
          single.Out16(0x3C4, static_cast<std::uint16_t>((1u << p) << 8 | 0x02));
          for (std::size_t row = 0; row < c.count; ++row) {
            for (std::size_t i = 0; i < c.width; ++i) {
              const auto at = static_cast<std::uint16_t>(c.offset + row * kRectStride + i);
              // Each plane's bytes form one block: for 5 by 20, plane 2 starts at byte 200.
              single.Write8(0xA000, at, bytes[p * planeBytes + row * c.width + i]);
            }
          }
        }
        run.WriteVideoPlanes(c.offset, bytes.data(), planeBytes, c.width, c.count, kRectStride);
        break;
      case kPixels:  // pixel x of a row in plane x mod 4
        for (unsigned p = 0; p < 4; ++p) {
          single.Out16(0x3C4, static_cast<std::uint16_t>((1u << p) << 8 | 0x02));
          for (std::size_t row = 0; row < c.count; ++row) {
            for (std::size_t i = 0; i < c.width; ++i) {
              const auto at = static_cast<std::uint16_t>(c.offset + row * kRectStride + i);
              // Here the source is in picture order, with width counting the bytes per plane, so a
              // row has 4 * width pixels. For width 5, row 1, i = 2 and p = 3, the index is (5 +
              // 2) * 4 + 3 = 31, which is pixel 11 of the second row.
              single.Write8(0xA000, at, bytes[(row * c.width + i) * 4 + p]);
            }
          }
        }
        run.WriteVideoPixels(c.offset, bytes.data(), c.width, c.count, kRectStride);
        break;
      case kPoints: {  // a star field: a pixel a row, in every plane in turn
        std::vector<pc::VideoPoint> points;
        for (std::size_t i = 0; i < c.count; ++i) {
          // The step of 3 selects planes 0, 3, 2, 1 in turn, so the mask changes at every point
          // and cannot be set once for the run.
          points.push_back({static_cast<std::uint16_t>((1u << (i * 3 % 4)) << 8 | 0x02),
                            static_cast<std::uint16_t>(c.offset + i * 80 + i % 7), bytes[i]});
        }
        for (const pc::VideoPoint& p : points) {
          single.Out16(0x3C4, p.mapMaskWord);
          single.Write8(0xA000, p.offset, p.value);
        }
        run.WriteVideoPoints(points.data(), points.size());
        break;
      }
    }
    // Compared before the extra byte below, so the log covers the run alone.
    EXPECT_TRUE(run.portLog() == single.portLog()) << run.portLog().size() << " port accesses";
    // The Map Mask is left as the single writes leave it: the next byte goes where theirs does.
    for (platform::Machine* m : {&single, &run}) m->Write8(0xA000, 3, 0x42);
    // Both machines have made the same extra write by now, so any difference in time comes from
    // the run.
    EXPECT_EQ(run.Now(), single.Now());
    // Equality covers the number of retraces, their times and every pixel, so a run that does all
    // its writes before or after a retrace inside it fails here.
    EXPECT_TRUE(runSaw.seen == singleSaw.seen) << runSaw.seen.size() << " retraces seen";
    for (int p = 0; p < 4; ++p) {
      for (std::size_t a = 0; a < platform::Vga::kPlaneSize; ++a) {
        // The first differing byte ends the whole test, with the remaining cases not run; the
        // checks above let it go on.
        ASSERT_EQ(run.vga().plane(p, a), single.vga().plane(p, a)) << p << " " << a;
      }
    }
  }
}

}  // namespace
