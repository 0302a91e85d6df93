/*
 * Turns levels from text or raw bytes into a Level, whose row 0 is the bottom, and back again.
 * ReadLevelFile loads a file and picks the parser by its ending. Both parsers check the size, the
 * cell codes and the start cells, and on the first fault they fill the error and return nothing.
 * The two writers check nothing and rely on a level that holds valid codes.
 */
#include "level_text.h"

#include <fstream>
#include <sstream>

#include "core/collision.h"

namespace autopilot {

namespace {

// The helicopter starts over row 1: its sides in columns 8 and 9.
constexpr int kStartColumnLeft = CellColumn(kStartTenths / 10 - kLevelHalfWidth);
constexpr int kStartColumnRight = CellColumn(kStartTenths / 10 + kLevelHalfWidth);
// The start-cell messages spell out columns 8 and 9, so moving the start or changing the
// half-width stops the build until they are adapted.
static_assert(kStartColumnLeft == 8 && kStartColumnRight == 9, "the messages name them");

std::string At(std::string_view fileName, int line) {
  std::string s(fileName);
  if (line > 0) {
    s.push_back(':');
    s.append(std::to_string(line));
  }
  s.append(": ");
  return s;
}

// Needs at least one row, so both parsers check the row count before calling it.
bool StartCellsFree(const Level& level) {
  const LevelRow& bottom = level.rows.front();
  return bottom[kStartColumnLeft - 1] == 0 && bottom[kStartColumnRight - 1] == 0;
}

std::string Printable(char c) {
  // A plain char may be signed; without the cast, bytes from 0x80 up would be negative and print
  // as long hex values.
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return {'\'', c, '\''};
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", u);
  return hex;
}

}  // namespace

std::optional<Level> ParseLevelText(std::string_view text, std::string_view fileName,
                                    std::string& error) {
  std::vector<LevelRow> topFirst;
  int lineNumber = 0;
  int bottomLine = 0;  // the line of the last row read: map row 1
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this steps past the end of the text, which ends the loop.
    pos = end + 1;
    ++lineNumber;
    // Handles CRLF files and stray blanks at the end of a row. Leading blanks stay and count as
    // cells.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    // Skipped lines have already been counted, so the line numbers in messages match the file.
    if (line.empty() || line.front() == ';') continue;
    if (static_cast<int>(topFirst.size()) == kMaxLevelRows) {
      error = At(fileName, lineNumber) + "more than " + std::to_string(kMaxLevelRows) +
              " rows; the map holds " + std::to_string(kMaxLevelRows);
      return std::nullopt;
    }
    if (line.size() != kLevelColumns) {
      error = At(fileName, lineNumber) + "a row has " + std::to_string(kLevelColumns) +
              " cells, this one has " + std::to_string(line.size());
      return std::nullopt;
    }
    LevelRow row{};
    for (int c = 0; c < kLevelColumns; ++c) {
      bool known = false;
      // The position in kCellChars is the tile code: 'T' at index 2 is stored as 2.
      for (std::uint8_t code = 0; code < kCellChars.size(); ++code) {
        if (line[c] == kCellChars[code]) {
          row[c] = code;
          known = true;
        }
      }
      if (!known) {
        error = At(fileName, lineNumber) + "column " + std::to_string(c + 1) + ": " +
                Printable(line[c]) + " is no cell (. empty, # solid, T target, t damaged target)";
        return std::nullopt;
      }
    }
    topFirst.push_back(row);
    bottomLine = lineNumber;
  }
  if (static_cast<int>(topFirst.size()) < kMinLevelRows) {
    error = At(fileName, 0) + std::to_string(topFirst.size()) + " rows; a level needs at least " +
            std::to_string(kMinLevelRows);
    return std::nullopt;
  }
  Level level;
  // The text has the top row first and the map the bottom row first, so the order is reversed
  // here.
  level.rows.assign(topFirst.rbegin(), topFirst.rend());
  if (!StartCellsFree(level)) {
    // Names the line of the last row, because comments or blank lines may follow it.
    error =
        At(fileName, bottomLine) + "the start cells (bottom row, columns 8 and 9) must be empty";
    return std::nullopt;
  }
  return level;
}

std::optional<Level> ParseLevelBytes(std::string_view bytes, std::string_view fileName,
                                     std::string& error) {
  // An empty file passes this test, as 0 divides evenly, and is refused below for having 0 rows.
  if (bytes.size() % kLevelColumns != 0) {
    error = At(fileName, 0) + std::to_string(bytes.size()) + " bytes are not whole rows of " +
            std::to_string(kLevelColumns);
    return std::nullopt;
  }
  std::size_t rows = bytes.size() / kLevelColumns;
  if (rows < static_cast<std::size_t>(kMinLevelRows) ||
      rows > static_cast<std::size_t>(kMaxLevelRows)) {
    error = At(fileName, 0) + std::to_string(rows) + " rows; a level has " +
            std::to_string(kMinLevelRows) + " to " + std::to_string(kMaxLevelRows);
    return std::nullopt;
  }
  Level level;
  level.rows.resize(rows);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto code = static_cast<std::uint8_t>(bytes[i]);
    if (code >= kCellChars.size()) {
      // Row and column count from 1, with row 1 at the bottom: byte 37 is row 37 / 16 + 1 = 3,
      // column 37 % 16 + 1 = 6.
      error = At(fileName, 0) + "byte " + std::to_string(i) + " (row " +
              std::to_string(i / kLevelColumns + 1) + ", column " +
              std::to_string(i % kLevelColumns + 1) + ") holds " + std::to_string(code) +
              "; tile codes are 0 to 3";
      return std::nullopt;
    }
    level.rows[i / kLevelColumns][i % kLevelColumns] = code;
  }
  if (!StartCellsFree(level)) {
    error = At(fileName, 0) + "the start cells (row 1, columns 8 and 9) must be empty";
    return std::nullopt;
  }
  return level;
}

std::string FormatLevelText(const Level& level) {
  std::string text;
  text.reserve(level.rows.size() * (kLevelColumns + 1));
  for (auto row = level.rows.rbegin(); row != level.rows.rend(); ++row) {
    // The code is used as an index without a check, so it must be 0 to 3.
    for (std::uint8_t code : *row) text.push_back(kCellChars[code]);
    text.push_back('\n');
  }
  return text;
}

std::string LevelBytes(const Level& level) {
  std::string bytes;
  bytes.reserve(level.rows.size() * kLevelColumns);
  // Rows go out in stored order, bottom first, just as ParseLevelBytes reads them.
  for (const LevelRow& row : level.rows)
    for (std::uint8_t code : row) bytes.push_back(static_cast<char>(code));
  return bytes;
}

std::optional<Level> ReadLevelFile(const std::string& path, std::string& error) {
  // Binary mode keeps tile bytes from being altered by newline translation; the text parser strips
  // carriage returns itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = At(path, 0) + "cannot be opened";
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = At(path, 0) + "cannot be read";
    return std::nullopt;
  }
  // The comparison is case-sensitive, so "A.TXT" is read as raw bytes.
  bool text = path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
  return text ? ParseLevelText(content.str(), path, error)
              : ParseLevelBytes(content.str(), path, error);
}

}  // namespace autopilot
