// The high-score table: the bevelled frame, the five best results from l.dat,
// the new result ranked and named, and the file written anew.
#include "highscore.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>

#include "core/game_state.h"
#include "devices/keyboard_clock_speaker.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "runtime/conversions.h"
#include "runtime/files.h"
#include "screen_texts.h"

// Added to every name byte in the file, so that the names are not plain text there.
const std::uint8_t NameByteOffset = 0x47;

namespace {
HighScoreTableRecord BuiltInTable();
}  // namespace

HighScoreTableRecord HighScoreTable = BuiltInTable();

namespace {

constexpr std::size_t kEntryBytes = kNameLength + 2;
constexpr std::size_t kFileBytes = 5 * kEntryBytes;
constexpr std::uint16_t kHighestScore = 0xFFFF;

constexpr std::uint8_t kRed = 107;
constexpr std::uint8_t kGreen = 113;
constexpr std::uint8_t kYellow = 116;
constexpr std::uint8_t kDarkBlue = 118;
constexpr std::uint8_t kBrightBlue = 126;
constexpr std::uint8_t kBlack = 0;

constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kExtendedKey = 0xE0;

constexpr std::int32_t kCursorOnAfter = 5;  // ticks
constexpr std::int32_t kBlinkPeriod = 10;   // ticks

// Seven letters each; the name's positions 8 to 10 hold code 0.
HighScoreTableRecord BuiltInTable() {
  return {{{"Talvoro", 3000},
           {"Talvoro", 2900},
           {"Talvoro", 2800},
           {"Talvoro", 2500},
           {"Talvoro", 1000}}};
}

// A host path, however long the directory is.
std::string FileName(const char* name) {
  return GameState.ProgramDirectory + name;
}

// Outlines rising from dark blue at the edges to bright blue in the middle
// ring, and a bar of the same profile that parts the upper and lower panels.
void DrawFrame() {
  ClearScreen();
  for (int i = 0; i <= 8; ++i) {
    Rectangle(static_cast<std::uint16_t>(40 + i), static_cast<std::uint16_t>(i),
              static_cast<std::uint16_t>(240 - 2 * i), static_cast<std::uint16_t>(199 - 2 * i),
              static_cast<std::uint8_t>(kDarkBlue + i));
  }
  for (int i = 0; i <= 8; ++i) {
    Rectangle(static_cast<std::uint16_t>(48 + i), static_cast<std::uint16_t>(8 + i),
              static_cast<std::uint16_t>(224 - 2 * i), static_cast<std::uint16_t>(183 - 2 * i),
              static_cast<std::uint8_t>(kBrightBlue - i));
  }
  for (int i = 0; i <= 8; ++i) {
    HLineInBank(static_cast<std::uint16_t>(56 - i), static_cast<std::uint16_t>(264 + i),
                static_cast<std::uint16_t>(125 + i), static_cast<std::uint8_t>(kDarkBlue + i));
  }
  for (int i = 0; i <= 8; ++i) {
    HLineInBank(static_cast<std::uint16_t>(48 + i), static_cast<std::uint16_t>(272 - i),
                static_cast<std::uint16_t>(133 + i), static_cast<std::uint8_t>(kBrightBlue - i));
  }
  DrawPlaced(Texts().heading, kGreen);
  DrawPlaced(Texts().creditLine, kYellow);
}

using TableFile = std::array<std::uint8_t, kFileBytes>;

// l.dat's 60 bytes, when it opens and holds them all; a file that is not
// there, or is shorter, holds no table. A file that is there but refuses to
// open for writing cannot be written again either: its code stays pending
// for the write to report, as does a failing disk's.
std::optional<TableFile> ReadTableFile() {
  FileVar f;
  BindFile(f, FileName("l.dat"));
  OpenFile(f);
  std::uint16_t openError = TakeIoError();
  if (openError != 0) {
    if (openError != io::kFileNotFound) IoError = openError;
    return std::nullopt;
  }
  TableFile bytes{};
  for (std::uint8_t& b : bytes) ReadFileByte(f, b);
  std::uint16_t readError = TakeIoError();
  if (readError != 0 && readError != io::kReadPastEnd) IoError = readError;
  CloseFile(f);
  if (readError != 0) return std::nullopt;
  return bytes;
}

void TakeTable(const TableFile& bytes) {
  for (std::size_t e = 0; e < 5; ++e) {
    const std::uint8_t* entry = bytes.data() + e * kEntryBytes;
    Text& name = HighScoreTable[e].name;
    name.assign(kNameLength, '\0');
    for (std::size_t c = 0; c < kNameLength; ++c) {
      name[c] = static_cast<char>(static_cast<std::uint8_t>(entry[c] - NameByteOffset));
    }
    HighScoreTable[e].score =
        static_cast<std::uint16_t>(entry[kNameLength + 1] << 8 | entry[kNameLength]);
  }
}

// The rank of the game's score, 1..5, or 6 when it is not entered. Equal
// scores rank below the entry already there.
int RankOf(std::int32_t score) {
  int r = 6;
  while (r > 1 && HighScoreTable[r - 2].score < score) --r;
  return r;
}

// A score beyond the 16-bit field is kept as the highest score it can hold.
std::uint16_t StoredScore(std::int32_t score) {
  if (score > kHighestScore) return kHighestScore;
  return static_cast<std::uint16_t>(score);
}

void InsertEntry(int r, std::int32_t score) {
  for (int e = 5; e > r; --e) HighScoreTable[e - 1] = HighScoreTable[e - 2];
  HighScoreTable[r - 1].name.assign(kNameLength, ' ');
  HighScoreTable[r - 1].score = StoredScore(score);
}

void ShowTable() {
  for (int e = 1; e <= 5; ++e) {
    HighScoreEntry& entry = HighScoreTable[e - 1];
    entry.name.resize(kNameLength, '\0');
    Text row = JoinText(JoinText(entry.name, "  "), IntToText(entry.score));
    DrawText(row, 109, static_cast<std::uint16_t>(36 + 15 * e), kGreen);
  }
}

void DropWaitingKey() {
  if (KeyWaiting()) {
    std::uint8_t scan = 0;
    ReadKey(scan);
  }
}

// The grey cursor block of an enhanced keyboard delivers E0h with its scan
// code: a key without a character, like the keypad's cursor keys that deliver 0.
// Typed as Alt+224, the same code comes with scan code 0 and is a character.
bool IsGreyKey(std::uint8_t character, std::uint8_t scan) {
  return character == kExtendedKey && scan != 0;
}

void DrawCursor(int position, int r, std::uint8_t colour) {
  HLineInBank(static_cast<std::uint16_t>(103 + kTextCellWidth * position),
              static_cast<std::uint16_t>(108 + kTextCellWidth * position),
              static_cast<std::uint16_t>(44 + 15 * r), colour);
}

// Typing into row r: printable keys fill the next cell, Backspace steps back,
// every other key steps on; Enter, Esc or the tenth cell end it.
void EnterName(int r) {
  Text& name = HighScoreTable[r - 1].name;
  DropWaitingKey();
  std::uint8_t lastKey = 0;
  int position = 1;
  GameState.tickMark = TickCount();
  do {
    if (TickCount() == GameState.tickMark + kCursorOnAfter) DrawCursor(position, r, kRed);
    if (TickCount() >= GameState.tickMark + kBlinkPeriod) {
      DrawCursor(position, r, kBlack);
      GameState.tickMark = TickCount();
    }
    if (KeyWaiting()) {
      DrawCursor(position, r, kBlack);
      std::uint8_t scan = 0;
      lastKey = ReadKey(scan);
      if (lastKey == kBackspace) {
        position = std::max(position - 1, 1);
      } else if (lastKey < kFirstPrintable || IsGreyKey(lastKey, scan)) {
        ++position;
      } else {
        auto x = static_cast<std::uint16_t>(103 + kTextCellWidth * position);
        auto y = static_cast<std::uint16_t>(36 + 15 * r);
        ToneOn(500);
        FillBox(x, y, 5, 8, kBlack);
        name[static_cast<std::size_t>(position - 1)] = static_cast<char>(lastKey);
        const char typed = static_cast<char>(lastKey);
        DrawText(std::string_view(&typed, 1), x, y, kRed);
        ToneOff();
        ++position;
      }
    }
  } while (position <= static_cast<int>(kNameLength) && lastKey != kEnter && lastKey != kEsc);
  DropWaitingKey();
}

// Another copy of the game wrote its table while this one's name was typed:
// the new entry of row r (6: none) goes into that table where the game's
// score ranks there, and nothing the other copy wrote is lost.
void RankIntoTableOfOtherCopy(const TableFile& bytes, int r) {
  const HighScoreEntry entry = r <= 5 ? HighScoreTable[r - 1] : HighScoreEntry{};
  TakeTable(bytes);
  if (r > 5) return;
  int rank = RankOf(GameState.score);
  if (rank > 5) return;
  InsertEntry(rank, GameState.score);
  HighScoreTable[rank - 1].name = entry.name;
}

// A failure while the table is locked lets the lock go, and takes the
// unfinished copy away, before the program ends with the report: l.dat stays
// as it was, and nothing else is left.
void CheckLocked(FileVar& lock, FileVar* copy = nullptr,
                 std::source_location site = std::source_location::current()) {
  if (IoError == 0) return;
  std::uint16_t code = TakeIoError();
  if (copy) {
    if (copy->state == FileState::kOpen) CloseFile(*copy);
    EraseFile(*copy);
  }
  UnlockFile(lock);
  IoError = code;
  CheckIo(site);
}

// The new table goes to a file of its own beside l.dat, which it replaces in
// one step only once it is complete: l.dat is never lost, whatever fails on
// the way. Copies of the game that finish at the same time take turns on the
// lock, and each reads l.dat again before it writes.
void WriteTable(const std::optional<TableFile>& read, int r) {
  CheckIo();  // a failure left by the reading ends the game before anything is written
  FileVar lock;
  LockFile(lock, FileName("l.dat.lock"));
  CheckIo();
  EraseLeftUniqueFiles(FileName("l.dat.new."));
  std::optional<TableFile> now = ReadTableFile();
  CheckLocked(lock);
  if (now && now != read) RankIntoTableOfOtherCopy(*now, r);

  FileVar f;
  CreateUniqueFile(f, FileName("l.dat.new."));
  CheckLocked(lock);
  for (const HighScoreEntry& entry : HighScoreTable) {
    for (std::size_t c = 0; c < kNameLength; ++c) {
      std::uint8_t ch = c < entry.name.size() ? static_cast<std::uint8_t>(entry.name[c]) : 0;
      WriteFileByte(f, static_cast<std::uint8_t>(ch + NameByteOffset));
      CheckLocked(lock, &f);
    }
    WriteFileByte(f, static_cast<std::uint8_t>(entry.score));
    CheckLocked(lock, &f);
    WriteFileByte(f, static_cast<std::uint8_t>(entry.score >> 8));
    CheckLocked(lock, &f);
  }
  CloseFile(f);
  CheckLocked(lock, &f);
  RenameFile(f, FileName("l.dat"));
  CheckLocked(lock, &f);
  UnlockFile(lock);
  TakeIoError();  // the table is in place; the lock's file is no part of it
}

}  // namespace

void ResetHighScoreTable() {
  HighScoreTable = BuiltInTable();
}

void HighScoreScreen() {
  if (!GameOver()) return;
  TraceScreen("highscore");
  DrawFrame();

  std::optional<TableFile> read = ReadTableFile();
  if (read) TakeTable(*read);  // otherwise the table in memory stays

  int r = RankOf(GameState.score);
  bool newEntry = r <= 5;
  if (newEntry) InsertEntry(r, GameState.score);
  ShowTable();
  if (newEntry) EnterName(r);

  WriteTable(read, r);
}
