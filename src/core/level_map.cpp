#include "level_map.h"

#include <algorithm>

#include "game_state.h"
#include "runtime/files.h"

const std::array<const char*, kLevelCount + 1> LevelFileNames = {
    "", "lev1.lev", "lev2.lev", "lev3.lev", "lev4.lev", "lev5.lev", "lev6.lev"};

LevelMapRecord LevelMap;

namespace {

constexpr std::int32_t kBytesPerRow = kMapColumns;
constexpr int kPixelsPerRowOfLength = 16;  // the level's length counts 16 pixels per row, not 20

}  // namespace

std::uint16_t LevelLengthThreshold() {
  return LevelLengthFor(LevelMap.rowsBeyondBand);
}

std::uint16_t LevelLengthFor(std::int16_t rowsBeyondBand) {
  return static_cast<std::uint16_t>(kPixelsPerRowOfLength * rowsBeyondBand);
}

void LoadLevelFile() {
  FileVar levelFile;
  // The directory ends in its separator, so the bare name follows it directly.
  BindFile(levelFile, GameState.ProgramDirectory + LevelFileNames[GameState.level]);
  // Only read: a level file on a read-only medium or in an installed copy opens as well.
  OpenFileForReading(levelFile);
  CheckIo();
  std::int32_t length = FileLength(levelFile);
  CheckIo();
  // The map holds 200 rows: a longer file plays its first 200.
  std::int32_t rows = std::min<std::int32_t>(length / kBytesPerRow, kMapRows);
  LevelMap.rowCount = static_cast<std::uint16_t>(rows);
  LevelMap.rowsBeyondBand = static_cast<std::int16_t>(LevelMap.rowCount - kVisibleRows);
  // Rows above rowCount keep what an earlier level left there.
  for (int row = 1; row <= LevelMap.rowCount; ++row) {
    for (int column = 1; column <= kMapColumns; ++column) {
      ReadFileByte(levelFile, LevelMap.Cell(row, column));
      CheckIo();
    }
  }
  CloseFile(levelFile);
  CheckIo();
}
