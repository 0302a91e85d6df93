/*
 * Checks loading the game palette and changing single entries, both by the colours that end up in
 * the DAC and by the port writes that put them there. SetUp selects mode 13h first, so recordings
 * started inside a test hold only the writes of the call being tested. Expected colours are
 * written out by hand, computed from GamePalette, or saved from the DAC before a change.
 */
#include <gtest/gtest.h>

#include <array>

#include "graphics/assets/images.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "graphics_fixture.h"

namespace rotorflug::testing {
namespace {

class PaletteTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    SetVideoMode(0x13);  // the BIOS palette, as the game finds it
  }
  platform::Rgb6 Dac(int index) { return machine().vga().dac(index); }
};

struct FixedColour {
  int index;
  platform::Rgb6 dac;
};

TEST_F(PaletteTest, LoadGamePaletteGivesTheColoursTheGameReliesOn) {
  LoadGamePalette();
  // Fixed 6-bit values, so an edit to GamePalette fails here, while the next test would simply
  // follow it.
  std::vector<FixedColour> fixed = {
      {0, {0, 0, 0}},     {1, {0, 0, 49}},     {2, {0, 0, 63}},     {107, {63, 0, 0}},
      {108, {63, 41, 0}}, {109, {63, 51, 0}},  {110, {63, 55, 0}},  {111, {63, 0, 63}},
      {112, {49, 0, 49}}, {113, {0, 63, 0}},   {114, {32, 63, 32}}, {115, {0, 49, 0}},
      {116, {63, 63, 0}}, {117, {63, 63, 63}}, {127, {63, 63, 63}},
  };
  const std::uint8_t bands[9] = {13, 20, 26, 32, 38, 45, 51, 57, 63};  // high-score frame
  for (int k = 0; k < 9; ++k) fixed.push_back({118 + k, {0, 0, bands[k]}});
  for (int k = 0; k < 8; ++k) {  // stars
    const auto grey = static_cast<std::uint8_t>(8 + 4 * k);
    fixed.push_back({128 + k, {grey, grey, grey}});
  }
  for (int i = 136; i < 256; ++i) fixed.push_back({i, {63, 63, 63}});

  for (const auto& f : fixed) EXPECT_EQ(Dac(f.index), f.dac) << "entry " << f.index;
  // Literal checks on the ranges built by the loops: 118 + 8 = 126 is the last band, and 128 + 7 =
  // 135 is the last star with grey 8 + 4 * 7 = 36.
  EXPECT_EQ(Dac(126), (platform::Rgb6{0, 0, 63}));
  EXPECT_EQ(Dac(135), (platform::Rgb6{36, 36, 36}));
  EXPECT_EQ(Dac(200), (platform::Rgb6{63, 63, 63}));
}

TEST_F(PaletteTest, LoadGamePaletteDropsTheLowTwoBitsOfEveryEntry) {
  LoadGamePalette();
  for (int i = 0; i < 256; ++i) {
    // Three bytes per entry; the shift brings 0..255 down to the DAC's 0..63, so 255 becomes 63.
    const platform::Rgb6 want = {static_cast<std::uint8_t>(GamePalette[3 * i] >> 2),
                                 static_cast<std::uint8_t>(GamePalette[3 * i + 1] >> 2),
                                 static_cast<std::uint8_t>(GamePalette[3 * i + 2] >> 2)};
    EXPECT_EQ(Dac(i), want) << "entry " << i;
  }
}

TEST_F(PaletteTest, LoadGamePaletteWritesEachIndexThenItsThreeComponents) {
  StartRecording();
  LoadGamePalette();
  const auto writes = Writes();
  // 256 entries of one index and three components each. The loop indexes into this list, so a
  // wrong size has to stop the test.
  ASSERT_EQ(writes.size(), 1024u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(writes[4 * i], (PortWrite{0x3C8, static_cast<std::uint16_t>(i), false}));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(writes[4 * i + 1 + k],
                (PortWrite{0x3C9, static_cast<std::uint16_t>(GamePalette[3 * i + k] >> 2), false}))
          << "entry " << i << " component " << k;
    }
  }
  EXPECT_EQ(Reads(0x3DA), 0u);  // no wait for the retrace
}

TEST_F(PaletteTest, SetDacEntryChangesOneEntryOnly) {
  std::array<platform::Rgb6, 256> before;
  // The other entries hold the BIOS palette, so their expected values are saved beforehand.
  for (int i = 0; i < 256; ++i) before[i] = Dac(i);
  StartRecording();
  SetDacEntry(15, 50, 50, 50);

  const std::vector<PortWrite> expected = {
      {0x3C8, 15, false}, {0x3C9, 50, false}, {0x3C9, 50, false}, {0x3C9, 50, false}};
  EXPECT_EQ(Writes(), expected);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Dac(i), (i == 15 ? platform::Rgb6{50, 50, 50} : before[i])) << "entry " << i;
  }
}

TEST_F(PaletteTest, SetDacEntryKeepsComponentOrder) {
  // Three different values expose swapped components, which the equal ones above cannot; 255 and 0
  // are the ends of the index range.
  SetDacEntry(255, 1, 2, 3);
  SetDacEntry(0, 63, 0, 31);
  EXPECT_EQ(Dac(255), (platform::Rgb6{1, 2, 3}));
  EXPECT_EQ(Dac(0), (platform::Rgb6{63, 0, 31}));
}

}  // namespace
}  // namespace rotorflug::testing
