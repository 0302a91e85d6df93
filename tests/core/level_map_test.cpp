/*
 * Checks how a level file becomes the global map. Each test writes files through the fixture,
 * picks one with GameState.level, calls LoadLevelFile and reads back LevelMap, whose rows and
 * columns count from 1. The map outlives a load, so what an earlier load left there is part of
 * what is tested.
 */
#include "core/level_map.h"

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core_fixture.h"
#include "runtime/files.h"

namespace rotorflug::testing {
namespace {

class LevelMapTest : public CoreTest {};

// Byte i of a test file: distinct enough that a misplaced row or column shows.
std::uint8_t PatternByte(std::size_t i) {
  // One row down adds 16 * 7 + 1 = 113, which is odd, so no value repeats within a column of 200
  // rows. Without i / 16 the step would be 112 and the pattern would recur every 16 rows.
  return static_cast<std::uint8_t>(i * 7 + i / 16);
}

struct SizeCase {
  std::size_t bytes;
  std::uint16_t rowCount;
  // 16 * rowCount - 176 in 16 bits: 12 rows give 16, while 10 rows give -16, which wraps to 65520.
  std::uint16_t threshold;
};

class LevelFileSizeTest : public LevelMapTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(LevelFileSizeTest, RowsAndLengthFollowTheFileSize) {
  const SizeCase& c = GetParam();
  std::vector<std::uint8_t> bytes(c.bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(i);
  WriteLevel(1, bytes);
  LoadLevelFile();
  EXPECT_EQ(LevelMap.rowCount, c.rowCount);
  EXPECT_EQ(LevelLengthThreshold(), c.threshold);
  for (int row = 1; row <= kMapRows; ++row) {
    for (int column = 1; column <= kMapColumns; ++column) {
      std::size_t i = static_cast<std::size_t>(row - 1) * 16 + static_cast<std::size_t>(column - 1);
      // With 200 bytes, row 13 must stay 0 although the file holds eight bytes for it. This counts
      // on the map being zero before the load.
      std::uint8_t expected = row <= c.rowCount ? PatternByte(i) : 0;
      ASSERT_EQ(LevelMap.Cell(row, column), expected) << "row " << row << " column " << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LevelFileSizeTest,
                         ::testing::Values(SizeCase{176, 11, 0},   // complete at the first pixel
                                           SizeCase{200, 12, 16},  // the last 8 bytes are no row
                                           SizeCase{3200, 200, 3024},  // the longest map
                                           SizeCase{3216, 200, 3024},  // row 201 is not read
                                           SizeCase{20000, 200,
                                                    3024},  // far longer: still only 200 rows
                                           SizeCase{160, 10, 65520},  // too short: the length wraps
                                           SizeCase{0, 0, 65360}));   // empty: nothing is read

TEST_F(LevelMapTest, RowsBeyondAShortLevelKeepTheEarlierLevel) {
  LevelBytes longLevel(150);
  // Each marker is nonzero, so a load that cleared the remaining rows would be noticed: row 12 has
  // 1 in column 13.
  for (int row = 1; row <= 150; ++row)
    longLevel.at(row, row % 16 + 1) = static_cast<std::uint8_t>(1 + row % 3);
  WriteLevel(1, longLevel);
  LevelBytes shortLevel(11);
  shortLevel.at(1, 1) = 2;
  WriteLevel(2, shortLevel);

  LoadLevelFile();
  GameState.level = 2;
  LoadLevelFile();

  EXPECT_EQ(LevelMap.rowCount, 11);
  EXPECT_EQ(LevelMap.Cell(1, 1), 2);
  EXPECT_EQ(LevelMap.Cell(1, 2), 0);  // level 1's row 1 is overwritten
  for (int row = 12; row <= 150; ++row) {
    EXPECT_EQ(LevelMap.Cell(row, row % 16 + 1), 1 + row % 3) << "row " << row;
  }
}

TEST_F(LevelMapTest, ReloadingRestoresTheTargets) {
  LevelBytes level(20);
  level.at(5, 3) = kIntactTarget;
  // Starting out damaged shows that the reload takes the file's value and does not simply make
  // targets intact.
  level.at(6, 3) = kDamagedTarget;
  WriteLevel(1, level);
  LoadLevelFile();
  LevelMap.Cell(5, 3) = kDamagedTarget;
  LevelMap.Cell(6, 3) = kEmpty;
  LoadLevelFile();
  EXPECT_EQ(LevelMap.Cell(5, 3), kIntactTarget);
  EXPECT_EQ(LevelMap.Cell(6, 3), kDamagedTarget);
}

TEST_F(LevelMapTest, EveryLevelOpensItsOwnFile) {
  for (int level = 1; level <= 6; ++level) {
    // Row counts of 12 to 17 and a marker in the level's own column tell the six files apart.
    LevelBytes bytes(11 + level);
    bytes.at(1, level) = 1;
    WriteLevel(level, bytes);
  }
  for (int level = 1; level <= 6; ++level) {
    GameState.level = static_cast<std::uint8_t>(level);
    LoadLevelFile();
    EXPECT_EQ(LevelMap.rowCount, 11 + level);
    EXPECT_EQ(LevelMap.Cell(1, level), 1);
  }
}

TEST_F(LevelMapTest, AMissingFileEndsTheProgramWithTheIoReport) {
  GameState.level = 3;
  int code = RunProgram([] { LoadLevelFile(); });
  EXPECT_EQ(code, io::kFileNotFound);
  // Searching backwards from position 0 matches only a prefix, so the text after "at " is left
  // open.
  EXPECT_EQ(machine().ConsoleOutput().rfind("Runtime error 002 at ", 0), 0u)
      << machine().ConsoleOutput();
}

}  // namespace
}  // namespace rotorflug::testing
