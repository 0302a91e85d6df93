/*
 * Calls CheckCollisions on hand-built flight states and checks its result, the map cells, the
 * shots and the score. Each test sets cells, scrollPos and positions itself, so no device input or
 * frame loop takes part. The expected cells rest on 20-pixel tiles, with rows and columns numbered
 * from 1. Map and score are globals that the fixture resets before each test, while the flight
 * state is local to the test.
 */
#include "core/collision.h"

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/level_loop.h"
#include "core/level_map.h"
#include "core_fixture.h"

namespace rotorflug::testing {
namespace {

class CollisionTest : public CoreTest {};

struct ProbeCase {
  const char* name;
  std::int16_t steer;
  bool mouseEasy;
  std::int16_t x;
  std::int32_t scrollPos;
  int row, column;  // the one nonzero cell
  bool hit;
};

class ProbeTest : public CollisionTest, public ::testing::WithParamInterface<ProbeCase> {};

// The expected rows fit (scrollPos + 7) div 20 + 1 for the sides and (scrollPos + 14) div 20 + 1
// for the nose. At scrollPos 6 that gives rows 1 and 2, and at 13 the sides arrive in row 2 as
// well.
TEST_P(ProbeTest, OnlyTheThreeProbePointsCount) {
  const ProbeCase& c = GetParam();
  // Only the "leicht" case turns the mouse on. There steer holds a screen column and not a tilt,
  // so 300 must not select the narrower probes of a tilted picture.
  GameState.ControlChoice.useMouse = c.mouseEasy;
  GameState.ControlChoice.mouseEasy = c.mouseEasy;
  LevelMap.Cell(c.row, c.column) = kSolid;
  FlightState f;
  f.steer = c.steer;
  f.xPixels = c.x;
  f.scrollPos = c.scrollPos;
  EXPECT_EQ(CheckCollisions(f), c.hit) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, ProbeTest,
    ::testing::Values(
        // At 160 the level picture's sides are columns 156 and 164, the tilted ones' 157 and 163.
        ProbeCase{"level, left side", 35, false, 160, 1, 1, 8, true},
        ProbeCase{"level, right side", 35, false, 160, 1, 1, 9, true},
        ProbeCase{"level, beside", 35, false, 160, 1, 1, 7, false},
        ProbeCase{"level, other side", 35, false, 160, 1, 1, 10, false},
        ProbeCase{"tilted, left side", 10, false, 160, 1, 1, 8, true},
        ProbeCase{"tilted right, right side", 60, false, 160, 1, 1, 9, true},
        // At 20 the left side reaches back into column 1 while the nose is in column 2.
        ProbeCase{"x 20, left side", 35, false, 20, 1, 1, 1, true},
        ProbeCase{"x 20 tilted, left side", 0, false, 20, 1, 1, 1, true},
        ProbeCase{"x 20, nose", 35, false, 20, 6, 2, 2, true},
        ProbeCase{"x 20, nose not in column 1", 35, false, 20, 6, 2, 1, false},
        ProbeCase{"x 24, left side in column 2", 35, false, 24, 1, 1, 1, false},
        ProbeCase{"x 23, left side in column 1", 35, false, 23, 1, 1, 1, true},
        ProbeCase{"x 23 tilted, left side in column 2", 0, false, 23, 1, 1, 1, false},
        ProbeCase{"left edge", 35, false, 5, 1, 1, 1, true},
        ProbeCase{"right edge", 35, false, 315, 1, 1, 16, true},
        ProbeCase{"leicht is never tilted", 300, true, 23, 1, 1, 1, true},
        // The nose looks 7 rows further up than the sides.
        ProbeCase{"nose reaches row 2 first", 35, false, 160, 6, 2, 9, true},
        ProbeCase{"sides not yet in row 2", 35, false, 160, 6, 2, 8, false},
        ProbeCase{"sides reach row 2", 35, false, 160, 13, 2, 8, true},
        // A tile whose top edge is at the picture's bottom row.
        ProbeCase{"row 1 below the probes", 35, false, 160, 13, 1, 9, false}));

// The shot looks at column 50 div 20 + 1 = 3, where the code 5 lies in row 2. It flies on and the
// cell keeps its value.
TEST_F(CollisionTest, ACodeWithoutAMeaningStopsTheHelicopterButNotAShot) {
  LevelMap.Cell(1, 9) = 5;
  LevelMap.Cell(2, 3) = 5;
  FlightState f;
  f.scrollPos = 10;
  f.shots[0] = {50, 182};  // tests row 2
  EXPECT_TRUE(CheckCollisions(f));
  EXPECT_EQ(f.shots[0].y, 182);
  EXPECT_EQ(LevelMap.Cell(2, 3), 5);
  EXPECT_EQ(GameState.score, 0);
}

struct ShotCase {
  std::uint16_t y;
  int row;  // the row it tests at scrollPos 10
};

class ShotRowTest : public CollisionTest, public ::testing::WithParamInterface<ShotCase> {};

// For y 91 the tested row is (200 - 91 + 10) div 20 + 1 = 6. Setting y to 200 is how a stopped
// shot gives its slot back.
TEST_P(ShotRowTest, AShotTestsTheCellAboveItsTip) {
  const ShotCase& c = GetParam();
  LevelMap.Cell(c.row + 1, 4) = kSolid;  // the next row up does not stop it
  FlightState f;
  f.scrollPos = 10;
  f.shots[6] = {61, c.y};
  CheckCollisions(f);
  EXPECT_EQ(f.shots[6].y, c.y);
  LevelMap.Cell(c.row, 4) = kSolid;
  CheckCollisions(f);
  EXPECT_EQ(f.shots[6].y, 200);
  EXPECT_EQ(LevelMap.Cell(c.row, 4), kSolid);  // rock stays
  EXPECT_EQ(GameState.score, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShotRowTest,
                         ::testing::Values(ShotCase{182, 2}, ShotCase{0, 11}, ShotCase{91, 6}));

// Each hit pays 4 points and takes the target one stage down, from intact to damaged to empty.
TEST_F(CollisionTest, TwoShotsOnAnIntactTargetDestroyIt) {
  LevelMap.Cell(5, 2) = kIntactTarget;
  FlightState f;
  f.scrollPos = 20;
  f.shots[2] = {30, 130};  // both test row (200 - 130 + 20) div 20 + 1 = 5, column 2
  f.shots[9] = {25, 130};
  EXPECT_FALSE(CheckCollisions(f));
  EXPECT_EQ(LevelMap.Cell(5, 2), kEmpty);
  EXPECT_EQ(GameState.score, 8);
  EXPECT_EQ(f.shots[2].y, 200);
  EXPECT_EQ(f.shots[9].y, 200);
}

// Slots are handled in ascending order, so the first shot has emptied the cell before the second
// one looks at it in the same call. The x values 39 and 20 are the two ends of column 2.
TEST_F(CollisionTest, ADestroyedTargetLetsTheSecondShotThrough) {
  LevelMap.Cell(5, 2) = kDamagedTarget;
  FlightState f;
  f.scrollPos = 20;
  f.shots[0] = {39, 130};
  f.shots[1] = {20, 130};
  CheckCollisions(f);
  EXPECT_EQ(LevelMap.Cell(5, 2), kEmpty);
  EXPECT_EQ(GameState.score, 4);
  EXPECT_EQ(f.shots[0].y, 200);
  EXPECT_EQ(f.shots[1].y, 130);
}

// A y of 185 or more means a free slot. If this one were tested at scrollPos 0, it would find the
// target: (200 - 185) div 20 + 1 = 1.
TEST_F(CollisionTest, AShotInAFreeSlotHitsNothing) {
  LevelMap.Cell(1, 1) = kIntactTarget;
  FlightState f;
  f.shots[0] = {5, 185};
  CheckCollisions(f);
  EXPECT_EQ(LevelMap.Cell(1, 1), kIntactTarget);
}

TEST_F(CollisionTest, ADistancePointForEveryHundredPixels) {
  struct {
    std::int32_t scrollPos;
    std::int32_t points;
  } cases[] = {{100, 1}, {3000, 1}, {99, 0}, {101, 0}, {150, 0}};
  for (const auto& c : cases) {
    // Starting from 7 shows that the point is added to the score. A scroll step that jumps over
    // the exact multiple of 100 earns nothing, as 101 shows.
    GameState.score = 7;
    FlightState f;
    f.scrollPos = c.scrollPos;
    CheckCollisions(f);
    EXPECT_EQ(GameState.score, 7 + c.points) << c.scrollPos;
  }
}

// At 3993 the sides are in row (3993 + 7) div 20 + 1 = 201 and the shot looks at row 205, and both
// must read as empty. At 3970 the sides are in row 199.
TEST_F(CollisionTest, NothingLiesBeyondTheMap) {
  for (int c = 1; c <= 16; ++c) LevelMap.Cell(200, c) = kSolid;
  FlightState f;
  f.scrollPos = 3993;  // all three probes in row 201
  f.shots[0] = {160, 100};
  EXPECT_FALSE(CheckCollisions(f));
  EXPECT_EQ(f.shots[0].y, 100);
  f.scrollPos = 3970;  // the nose still in row 200
  EXPECT_TRUE(CheckCollisions(f));
}

}  // namespace
}  // namespace rotorflug::testing
