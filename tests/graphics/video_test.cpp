/*
 * Checks the video routines on the emulated VGA: mode changes, clearing, unchained pixel writes,
 * and page flips timed to the retrace. In the unchained mode one address covers four pixels, one
 * in each plane, so a page takes 320 * 200 / 4 = 16000 addresses and page 1 starts at 16000. The
 * tests compare recorded port writes, plane memory and rendered pictures. DrawPage, PageOffset and
 * ShownPage are globals shared by the routines, and the fixture resets them before each test.
 * Timing tests first move the machine's clock to a chosen point around a retrace.
 */
#include <gtest/gtest.h>

#include "graphics/palette.h"
#include "graphics/video.h"
#include "graphics_fixture.h"

namespace rotorflug::testing {
namespace {

using platform::RetraceEnd;
using platform::RetraceStart;

class VideoTest : public GraphicsTest {};

TEST_F(VideoTest, InitModeXProgramsTheCardAndShowsABlankPageZero) {
  SetDrawPage(1);  // a stale page from the last level
  StartRecording();
  InitModeX();

  // A word write carries the register index in its low byte and the value in its high byte, so
  // 0x0F02 puts 0x0F into index 2. The byte writes come in pairs, index port then data port. The
  // vectors are compared in sequence, so the order counts as well.
  const std::vector<PortWrite> expected = {
      {0x3C4, 0x04, false},  {0x3C5, 0x06, false},   // Memory Mode: chain-4 off
      {0x3D4, 0x14, false},  {0x3D5, 0x00, false},   // doubleword addressing off
      {0x3D4, 0x17, false},  {0x3D5, 0xE3, false},   // byte mode
      {0x3C4, 0x0F02, true},                         // all planes, for the clear
      {0x3D4, 0x000C, true}, {0x3D4, 0x000D, true},  // start address 0
  };
  EXPECT_EQ(Writes(), expected);

  const auto& vga = machine().vga();
  // The mode number stays 0x13 because the unchained layout comes from register writes alone;
  // chain4 is what tells the two apart.
  EXPECT_EQ(vga.mode(), 0x13);
  EXPECT_FALSE(vga.chain4());
  EXPECT_EQ(vga.sequencer(0x04), 0x06);
  EXPECT_EQ(vga.crtc(0x14), 0x00);
  EXPECT_EQ(vga.crtc(0x17), 0xE3);
  EXPECT_EQ(DrawPage, 0);
  EXPECT_EQ(PageOffset, 0);
  EXPECT_EQ(ShownPage, 0);
  EXPECT_TRUE(machine().InRetrace());  // returns once page 0 is on screen
  EXPECT_EQ(machine().LatchedStartAddress(), 0);
}

TEST_F(VideoTest, InitModeXBlanksBothPagesEvenAfterUnchainedDrawing) {
  InitModeX();
  for (int p = 0; p < 4; ++p) {
    // Every 97th address is enough to dirty both pages in each plane; the check after the second
    // InitModeX reads all 32000.
    for (std::size_t a = 0; a < 32000; a += 97) machine().vga().setPlane(p, a, 0x5A);
  }
  InitModeX();
  for (int p = 0; p < 4; ++p) {
    for (std::size_t a = 0; a < 32000; ++a)
      ASSERT_EQ(machine().vga().plane(p, a), 0) << p << " " << a;
  }
}

TEST_F(VideoTest, SetStartAddressWritesHighThenLowAsIndexValueWords) {
  StartRecording();
  SetStartAddress(0x3E80);
  // 0x3E80 is 16000, the start of page 1. Its high byte 0x3E goes to index 0x0C and its low byte
  // 0x80 to index 0x0D.
  const std::vector<PortWrite> expected = {{0x3D4, 0x3E0C, true}, {0x3D4, 0x800D, true}};
  EXPECT_EQ(Writes(), expected);
  EXPECT_EQ(machine().vga().startAddress(), 0x3E80);
}

TEST_F(VideoTest, ModeSwitchesGoThroughTheBios) {
  SetVideoMode(0x13);
  EXPECT_EQ(machine().vga().mode(), 0x13);
  EXPECT_TRUE(machine().vga().chain4());
  InitModeX();
  SetTextMode();
  EXPECT_EQ(machine().vga().mode(), 0x03);
  EXPECT_FALSE(machine().vga().graphics());
}

TEST_F(VideoTest, SetDrawPageMovesTheOffsetWithoutTouchingTheCard) {
  StartRecording();
  SetDrawPage(1);
  EXPECT_EQ(DrawPage, 1);
  EXPECT_EQ(PageOffset, 16000);
  SetDrawPage(0);
  EXPECT_EQ(PageOffset, 0);
  EXPECT_TRUE(machine().portLog().empty());
}

// The plane is x mod 4 and the address is page * 16000 + y * 80 + x / 4. Page 1 with (161, 100)
// gives plane 1 and 16000 + 8000 + 40 = 24040.
struct PixelXCase {
  std::uint8_t page;
  std::uint16_t x, y;
  int plane;
  std::size_t address;
};

class PutPixelXTest : public GraphicsTest, public ::testing::WithParamInterface<PixelXCase> {};

TEST_P(PutPixelXTest, WritesOnePlaneOfTheDrawPage) {
  const PixelXCase c = GetParam();
  InitModeX();
  SetDrawPage(c.page);
  StartRecording();
  PutPixelX(c.x, c.y, 77);

  // The Map Mask has one bit per plane, so plane 2 is selected by the word 0x0402.
  const std::vector<PortWrite> expected = {
      {0x3C4, static_cast<std::uint16_t>((1 << c.plane) << 8 | 0x02), true}};
  EXPECT_EQ(Writes(), expected);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(machine().vga().plane(p, c.address), p == c.plane ? 77 : 0) << "plane " << p;
  }
  // Seen on its page at (x, y), and nowhere else on either page.
  for (std::uint8_t page = 0; page < 2; ++page) {
    const auto screen = Screen(static_cast<std::uint16_t>(page * 16000));
    for (int i = 0; i < 320 * 200; ++i) {
      const bool here = page == c.page && i == c.y * 320 + c.x;
      ASSERT_EQ(screen[i], here ? 77 : 0) << "page " << int{page} << " pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, PutPixelXTest,
                         ::testing::Values(PixelXCase{0, 0, 0, 0, 0},
                                           PixelXCase{0, 319, 199, 3, 15999},
                                           PixelXCase{0, 6, 2, 2, 161},
                                           PixelXCase{1, 0, 0, 0, 16000},
                                           PixelXCase{1, 319, 199, 3, 16000 + 15999},
                                           PixelXCase{1, 161, 100, 1, 16000 + 8040}));

class ClearDrawPageTest : public GraphicsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClearDrawPageTest, ClearsAllPlanesOfItsPageOnly) {
  const std::uint8_t page = static_cast<std::uint8_t>(GetParam());
  InitModeX();
  for (int p = 0; p < 4; ++p) {
    // The fill runs 100 addresses past the second page, so a clear of page 1 that goes too far
    // shows up.
    for (std::size_t a = 0; a < 32100; ++a) machine().vga().setPlane(p, a, 0xC3);
  }
  SetDrawPage(page);
  PutPixelX(1, 0, 9);  // leaves the Map Mask at one plane
  StartRecording();
  ClearDrawPage();

  // Without this write the mask left by PutPixelX would let the clear reach plane 1 only.
  const std::vector<PortWrite> expected = {{0x3C4, 0x0F02, true}};
  EXPECT_EQ(Writes(), expected);
  const std::size_t begin = page * 16000u, end = begin + 16000;
  for (int p = 0; p < 4; ++p) {
    for (std::size_t a = 0; a < 32100; ++a) {
      const bool cleared = a >= begin && a < end;
      ASSERT_EQ(machine().vga().plane(p, a), cleared ? 0 : 0xC3)
          << "plane " << p << " address " << a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPages, ClearDrawPageTest, ::testing::Values(0, 1));

TEST_F(VideoTest, ClearVideoMemoryStopsAt64000) {
  InitModeX();
  for (int p = 0; p < 4; ++p) {
    // All 65536 addresses are filled, so the last 1536 in each plane must keep 0x3C after the
    // clear.
    for (std::size_t a = 0; a < 65536; ++a) machine().vga().setPlane(p, a, 0x3C);
  }
  StartRecording();
  ClearVideoMemory();
  const std::vector<PortWrite> expected = {{0x3C4, 0x0F02, true}};
  EXPECT_EQ(Writes(), expected);
  for (int p = 0; p < 4; ++p) {
    for (std::size_t a = 0; a < 65536; ++a) {
      ASSERT_EQ(machine().vga().plane(p, a), a < 64000 ? 0 : 0x3C)
          << "plane " << p << " address " << a;
    }
  }
}

TEST_F(VideoTest, WaitRetraceReturnsAtOnceDuringARetrace) {
  machine().AdvanceTo(RetraceStart(3) + 1000);
  ASSERT_TRUE(machine().InRetrace());
  const auto frames = machine().RetraceCount();
  StartRecording();
  WaitRetrace();
  // A single status read shows that the retrace bit was already set and the wait did not loop.
  EXPECT_EQ(Reads(0x3DA), 1u);
  EXPECT_EQ(machine().RetraceCount(), frames);
}

TEST_F(VideoTest, WaitRetraceOutsideARetraceWaitsForTheNextOne) {
  // Just past the end of retrace 3, so the wait has to last until retrace 4 and the count rises by
  // one.
  machine().AdvanceTo(RetraceEnd(3) + 1000);
  ASSERT_FALSE(machine().InRetrace());
  const auto frames = machine().RetraceCount();
  WaitRetrace();
  EXPECT_TRUE(machine().InRetrace());
  EXPECT_EQ(machine().RetraceCount(), frames + 1);
  EXPECT_GE(machine().Now(), RetraceStart(4));
}

TEST_F(VideoTest, ShowPageDuringARetraceWaitsForItsEndThenForTheNextRetrace) {
  InitModeX();
  machine().AdvanceTo(RetraceStart(5) + 1000);
  ASSERT_TRUE(machine().InRetrace());
  const auto frames = machine().RetraceCount();
  StartRecording();
  // Called inside retrace 5, it has to return in retrace 6 with the new address latched. Returning
  // earlier would let the caller draw on a page that is still being shown.
  ShowPage(1);

  EXPECT_EQ(ShownPage, 1);
  EXPECT_EQ(DrawPage, 0);  // flipping is the caller's business
  EXPECT_TRUE(machine().InRetrace());
  EXPECT_EQ(machine().RetraceCount(), frames + 1);
  EXPECT_EQ(machine().LatchedStartAddress(), 16000);

  // The start address changes in the visible part of the frame, between the two retraces.
  std::vector<platform::PortAccess> writes;
  // Writes() drops the times, so the raw log entries are kept here.
  for (const auto& a : machine().portLog()) {
    if (a.write) writes.push_back(a);
  }
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].value, (16000 >> 8) << 8 | 0x0C);
  EXPECT_EQ(writes[1].value, (16000 & 0xFF) << 8 | 0x0D);
  // Both halves must fall between the same two retraces. If only the high byte had been written
  // when the card latched, it would show address 0x3E00 instead of 0x3E80.
  for (const auto& w : writes) {
    EXPECT_GE(w.time, RetraceEnd(5));
    EXPECT_LT(w.time, RetraceStart(6));
  }
}

TEST_F(VideoTest, ThePictureAfterShowPageIsThePageDrawn) {
  InitModeX();
  SetDrawPage(1);
  SetDacEntry(5, 63, 0, 0);
  SetDacEntry(6, 0, 0, 63);
  PutPixelX(10, 20, 5);
  ShowPage(1);
  SetDrawPage(0);
  // The same position on the hidden page gets the other colour, so the picture turns blue too
  // early if drawing reaches the shown page.
  PutPixelX(10, 20, 6);

  platform::Picture picture;
  machine().RenderPicture(picture);
  // The picture holds three bytes per pixel, red first, and a full DAC component of 63 comes out
  // as 255.
  const std::size_t at = (20 * 320 + 10) * 3;
  EXPECT_EQ(picture[at], 255);
  EXPECT_EQ(picture[at + 1], 0);
  EXPECT_EQ(picture[at + 2], 0);

  ShowPage(0);
  machine().RenderPicture(picture);
  EXPECT_EQ(picture[at], 0);
  EXPECT_EQ(picture[at + 2], 255);
  EXPECT_EQ(picture[at + 3], 0);  // the neighbour stays black
}

TEST_F(VideoTest, ResetVideoStateBringsBackTheStartValues) {
  SetDrawPage(1);
  InitModeX();
  ShowPage(1);
  // InitModeX sets the draw page back to 0, so page 1 is chosen again to give the reset something
  // to undo.
  SetDrawPage(1);
  ResetVideoState();
  EXPECT_EQ(DrawPage, 0);
  EXPECT_EQ(ShownPage, 0);
  EXPECT_EQ(PageOffset, 0);
}

}  // namespace
}  // namespace rotorflug::testing
