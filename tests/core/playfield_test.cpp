#include "core/playfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/game_state.h"
#include "core/level_loop.h"
#include "core/level_map.h"
#include "core_fixture.h"
#include "graphics/assets/images.h"
#include "graphics/video.h"

namespace rotorflug::testing {
namespace {

constexpr std::uint8_t kBackground = 0xEE;  // fills the pages so that drawn zeros show too

class PlayfieldTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    InitModeX();
    SetDrawPage(0);
    for (int p = 0; p < 4; ++p) {
      for (std::size_t a = 0; a < 2 * kPageSize; ++a) machine().vga().setPlane(p, a, kBackground);
    }
  }

  // Pixel (x, y) of page `page`; y may run past row 199 into the next page.
  std::uint8_t Pixel(int x, int y, int page = 0) {
    return machine().vga().plane(x % 4,
                                 static_cast<std::size_t>(page * kPageSize + y * 80 + x / 4));
  }

  static std::uint8_t TilePixel(int code, int x, int y) {
    return ImagePixels(TileImages)[400 * (code - 1) + 20 * y + x];
  }
  static std::uint8_t SpritePixel(int picture, int x, int y) {
    return ImagePixels(SpriteImages)[81 * (picture - 1) + 9 * y + x];
  }

  // Checks that screen rows [top, top + 9) around column x show `picture`
  // (0: nothing) over the background.
  void ExpectHelicopter(int picture, int x, int top) {
    for (int i = 0; i < 9; ++i) {
      for (int j = 0; j < 9; ++j) {
        std::uint8_t v = picture ? SpritePixel(picture, j, i) : 0;
        ASSERT_EQ(Pixel(x - 4 + j, top + i), v ? v : kBackground)
            << "picture " << picture << " row " << i << " column " << j;
      }
    }
  }
};

struct ClipCase {
  int x, y;
  int firstTileRow, rowsDrawn;  // which tile rows appear, from screen row max(y, 0)
};

class DrawTileClipTest : public PlayfieldTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(DrawTileClipTest, OnlyTheRowsOnTheScreenAreWritten) {
  const ClipCase& c = GetParam();
  DrawTile(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), kIntactTarget);
  const int firstScreenRow = c.y < 0 ? 0 : c.y;
  // Both pages whole: nothing may spill past row 199 into the other page.
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      int tileRow = y - firstScreenRow + c.firstTileRow;
      bool inTile =
          x >= c.x && x < c.x + 20 && y >= firstScreenRow && y < firstScreenRow + c.rowsDrawn;
      std::uint8_t expected = inTile ? TilePixel(kIntactTarget, x - c.x, tileRow) : kBackground;
      ASSERT_EQ(Pixel(x, y), expected) << "x " << x << " y " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clipping, DrawTileClipTest,
                         ::testing::Values(ClipCase{0, -21, 0, 0},    // above the band
                                           ClipCase{40, -20, 0, 0},   // just out of sight
                                           ClipCase{40, -19, 19, 1},  // its bottom row at row 0
                                           ClipCase{100, -1, 1, 19},
                                           ClipCase{300, 0, 0, 20},  // right edge, whole
                                           ClipCase{20, 180, 0, 20}, ClipCase{20, 181, 0, 19},
                                           ClipCase{280, 198, 0, 2}));  // rows 198 and 199

TEST_F(PlayfieldTest, ACodeWithoutAPictureShowsAsRock) {
  DrawTile(60, 100, 5);
  DrawTile(80, 100, 255);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      ASSERT_EQ(Pixel(60 + x, 100 + y), TilePixel(kSolid, x, y));
      ASSERT_EQ(Pixel(80 + x, 100 + y), TilePixel(kSolid, x, y));
    }
  }
}

struct CrashCase {
  int endCounter;
  int picture;  // 0: the wreck is gone
};

class CrashPictureTest : public PlayfieldTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashPictureTest, TheCrashFramesFollowTheEndCounter) {
  FlightState f;
  f.crashed = true;
  f.levelComplete = GetParam().endCounter % 2 == 0;  // a crash in the fly-out looks the same
  f.xPixels = 100;
  DrawHelicopter(f, static_cast<std::uint8_t>(GetParam().endCounter));
  ExpectHelicopter(GetParam().picture, 100, 184);
}

INSTANTIATE_TEST_SUITE_P(Frames, CrashPictureTest,
                         ::testing::Values(CrashCase{1, 4}, CrashCase{5, 4}, CrashCase{6, 5},
                                           CrashCase{11, 5}, CrashCase{12, 6}, CrashCase{17, 6},
                                           CrashCase{18, 7}, CrashCase{24, 7}, CrashCase{25, 0},
                                           CrashCase{30, 0}));

struct TiltCase {
  std::int16_t steer;
  bool mouseEasy;
  int picture;
};

class TiltTest : public PlayfieldTest, public ::testing::WithParamInterface<TiltCase> {};

TEST_P(TiltTest, TheSteeringChoosesThePicture) {
  GameState.ControlChoice.useMouse = GetParam().mouseEasy;
  GameState.ControlChoice.mouseEasy = GetParam().mouseEasy;
  FlightState f;
  f.steer = GetParam().steer;
  f.xPixels = 5;  // the left limit: the picture starts in column 1
  DrawHelicopter(f, 0);
  ExpectHelicopter(GetParam().picture, 5, 184);
}

INSTANTIATE_TEST_SUITE_P(Steer, TiltTest,
                         ::testing::Values(TiltCase{0, false, 2}, TiltCase{19, false, 2},
                                           TiltCase{20, false, 1}, TiltCase{50, false, 1},
                                           TiltCase{51, false, 3}, TiltCase{70, false, 3},
                                           TiltCase{5, true, 1}, TiltCase{315, true, 1}));

TEST_F(PlayfieldTest, TheFlyOutClimbsSixRowsAFrame) {
  FlightState f;
  f.levelComplete = true;
  f.steer = 60;
  f.xPixels = 315;
  DrawHelicopter(f, 30);
  ExpectHelicopter(3, 315, 4);
  DrawHelicopter(f, 1);
  ExpectHelicopter(3, 315, 178);
}

TEST_F(PlayfieldTest, AShownFrameHasStarsTilesShotsAndTheHelicopter) {
  SetDrawPage(1);  // as in play: the page not shown
  for (int i = 0; i < 200; ++i)
    StarField.starX[i] = static_cast<std::uint16_t>(200 + (i * 37) % 100);
  StarField.starIndex = 57;
  LevelMap.Cell(1, 1) = kSolid;           // screen rows 179..198 at scrollPos 0
  LevelMap.Cell(11, 16) = kIntactTarget;  // y = -21: out of sight
  FlightState f;
  f.scrollPos = 0;
  f.shots[3] = {100, 50};
  f.shots[4] = {120, 185};  // a free slot is not drawn

  ClearDrawPage();
  DrawPlayfield(f);
  DrawHelicopter(f, 0);
  ShowPage(DrawPage);
  ASSERT_EQ(machine().LatchedStartAddress(), kPageSize);
  std::vector<std::uint8_t> picture(320 * 200);
  machine().vga().RenderIndices(machine().LatchedStartAddress(), picture.data());
  auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y) * 320 + x]; };

  for (int y = 0; y < 200; ++y) {
    const int star = StarField.starX[(57 + 1 + y) % 200];
    for (int x = 0; x < 320; ++x) {
      std::uint8_t expected = x == star ? static_cast<std::uint8_t>(128 + star % 8) : 0;
      if (x < 20 && y >= 179 && y <= 198) expected = TilePixel(kSolid, x, y - 179);
      if (x == 100 && y >= 50 && y <= 53) expected = static_cast<std::uint8_t>(107 + y - 50);
      if (x >= 156 && x <= 164 && y >= 184 && y <= 192) {
        std::uint8_t h = SpritePixel(1, x - 156, y - 184);
        if (h != 0) expected = h;
      }
      ASSERT_EQ(at(x, y), expected) << "x " << x << " y " << y;
    }
  }
  EXPECT_EQ(StarField.starIndex, 57);  // drawing leaves the ring where it was
}

TEST_F(PlayfieldTest, ScrolledTilesFollowTheMapGeometry) {
  LevelMap.Cell(2, 5) = kSolid;          // scrolled out below the screen
  LevelMap.Cell(3, 5) = kDamagedTarget;  // the lowest row in view
  FlightState f;
  f.scrollPos = 47;  // row 3 covers screen rows 186..205
  DrawPlayfield(f);
  for (int x = 80; x < 100; ++x) {
    EXPECT_EQ(Pixel(x, 185), kBackground);
    for (int y = 186; y < 200; ++y)
      ASSERT_EQ(Pixel(x, y), TilePixel(kDamagedTarget, x - 80, y - 186));
  }
}

TEST_F(PlayfieldTest, APushedStarEntersAtTheTopAndMovesTheFieldDown) {
  for (int i = 0; i < 200; ++i) PushStar();
  auto starRows = [&] {
    std::vector<int> rows(200, -1);
    FlightState f;
    ClearDrawPage();
    DrawPlayfield(f);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (Pixel(x, y) != 0) rows[y] = x;
      }
    }
    return rows;
  };
  std::vector<int> before = starRows();
  const std::uint8_t pushedAt = StarField.starIndex;
  PushStar();
  std::vector<int> after = starRows();
  EXPECT_EQ(after[0], StarField.starX[pushedAt]);
  for (int y = 1; y < 200; ++y) EXPECT_EQ(after[y], before[y - 1]) << "row " << y;
}

TEST_F(PlayfieldTest, NoRowBeyondTheMapIsDrawn) {
  for (int c = 1; c <= 16; ++c) LevelMap.Cell(200, c) = kSolid;
  FlightState f;
  f.scrollPos = 3980;  // q = 199: rows 200 to 210 would be in view
  DrawPlayfield(f);
  // Row 200 at y = 179..198; nothing above it but the stars of column 0.
  for (int x = 1; x < 320; ++x) {
    EXPECT_EQ(Pixel(x, 179), TilePixel(kSolid, x % 20, 0));
    for (int y = 0; y < 179; ++y) ASSERT_EQ(Pixel(x, y), kBackground) << "x " << x << " y " << y;
  }
}

}  // namespace
}  // namespace rotorflug::testing
