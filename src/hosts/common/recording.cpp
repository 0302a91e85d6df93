/*
 * Turns the start and end of a recorded game into '#:' lines and back, and sets up a PC to replay
 * from them. On the way out, StartAsTheGameFindsIt gathers level files, table, options and
 * language, and FormatRecordingHeader writes them down. On the way in, RecordingHeaderReader takes
 * the lines one by one through Field, and Complete then checks that none is missing.
 * ResolveRecordingStart settles each level's bytes, and LayOutRecordingStart puts the files in a
 * directory and points the machine's configuration there. EndAsRecorded limits the replay through
 * maxTime, and OutlivedTheRecordedEnd later compares that same maxTime, so it needs the
 * configuration EndAsRecorded left.
 */
#include "recording.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/common/script.h"
#include "hosts/common/script_writer.h"
#include "hosts/common/sha256.h"
#include "platform/machine.h"
#include "texts/language.h"

namespace hosts {

namespace {

// An embedded level's bytes, at the most: far more than the 3200 of 200 rows.
constexpr std::size_t kLargestEmbeddedLevel = 64 * 1024;
constexpr std::size_t kLongestProgramVersion = 64;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The words are views into the caller's text, which must outlive them. NextWord moves this
// function's own copy of `rest` along, and an empty word marks the end.
std::vector<std::string_view> Words(std::string_view rest) {
  std::vector<std::string_view> words;
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    words.push_back(word);
  }
  return words;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // A plain char may be negative, and its shifted value would index outside kDigits. As
    // unsigned, the byte E4h gives 14 and 4, so "e4".
    auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Takes both letter cases, though Hex writes small letters only; -1 for anything else, which
// FromHex turns into a refusal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return bytes;
}

// Small letters only: ResolveRecordingStart compares digests as plain text, so the same digest in
// capitals would never match.
bool IsDigest(std::string_view word) {
  if (word.size() != 64) return false;
  for (char c : word) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// One to kLongestProgramVersion characters from a fixed set. Quotes, control characters and bytes
// above 7Fh are refused along with everything else outside it.
bool IsVersion(std::string_view word) {
  if (word.empty() || word.size() > kLongestProgramVersion) return false;
  for (char c : word) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '.' || c == '-' || c == '+' || c == '~';
    if (!ok) return false;
  }
  return true;
}

std::optional<int> SmallNumber(std::string_view word, int lo, int hi) {
  int v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The number has to fill the whole word: "12x" stops from_chars early and is refused, and a
  // value too large for int comes back as an error in `ec`. The range is checked last, with both
  // ends allowed.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

// A level file read for a recording, at the most: far more than 200 rows.
constexpr std::size_t kLargestLevelRead = 64 * 1024;

// The file as the program would read it; nothing when it does not open.
std::optional<std::string> ReadAsTheGame(platform::DosFiles& files, const std::string& path,
                                         std::size_t limit) {
  std::uint16_t handle = 0;
  if (files.Open(path, platform::DosAccess::kRead, handle) != 0) return std::nullopt;
  std::string bytes;
  std::uint8_t buffer[4096];
  std::uint16_t done = 0;
  // Reads blocks of up to 4096 bytes until the file ends, a read fails or `limit` is reached. The
  // append below cuts the last block, so the result never grows past `limit`.
  while (bytes.size() < limit && files.Read(handle, buffer, sizeof buffer, done) == 0 && done > 0) {
    bytes.append(reinterpret_cast<const char*>(buffer),
                 std::min<std::size_t>(done, limit - bytes.size()));
  }
  files.Close(handle);
  return bytes;
}

// Keeps the final slash so that a file name can be appended directly: "games/prog.exe" gives
// "games/". A path without a slash gives an empty string, and the file names then stand alone.
std::string ProgramDirectory(const std::string& programPath) {
  std::size_t slash = programPath.rfind('/');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

}  // namespace

// Indexes count from 0 and file names from 1, so index 0 is "lev1.lev". Reading a start and laying
// it out both go through here, which keeps the names the same on both sides.
std::string LevelFileName(std::size_t i) {
  return "lev" + std::to_string(i + 1) + ".lev";
}

// Packs three bytes into 24 bits and cuts them into four groups of six. Missing bytes at the end
// count as zero bits, and their places become '='. The single byte "M" (4Dh) makes 4D0000h, whose
// groups 19, 16, 0, 0 come out as "TQ==".
std::string Base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    text += kBase64Alphabet[n >> 18 & 63];
    text += kBase64Alphabet[n >> 12 & 63];
    text += i + 1 < bytes.size() ? kBase64Alphabet[n >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Alphabet[n & 63] : '=';
  }
  return text;
}

// Strict on purpose of reading one unbroken word: the length must be a multiple of four, and line
// breaks or '=' in the middle refuse the whole text.
std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      std::size_t v = kBase64Alphabet.find(c);
      // '=' only at the end, and only in the last two places.
      if (c == '=' && i + 4 == text.size() && j >= 2 && (j == 3 || text[i + 3] == '=')) {
        ++pad;
        // The alphabet has no '=', so the search found nothing; zero bits fill the place and keep
        // the other groups at their positions in the 24 bits.
        v = 0;
      } else if (v == std::string_view::npos || pad > 0) {
        return std::nullopt;
      }
      n = n << 6 | static_cast<std::uint32_t>(v);
    }
    // Each '=' takes one byte off the group: "TWE=" has one and gives the two bytes "Ma", "TQ=="
    // has two and gives "M".
    bytes += static_cast<char>(n >> 16);
    if (pad < 2) bytes += static_cast<char>(n >> 8 & 255);
    if (pad < 1) bytes += static_cast<char>(n & 255);
  }
  return bytes;
}

// The format line has to come first, since the reader takes no other field before it. Every level
// gets a line, even when its file is absent, because Complete asks for all of them.
std::string FormatRecordingHeader(const RecordingStart& start,
                                  const std::array<std::string_view, kLevelFiles>& shipped) {
  std::string text = "# Rotorflug recording: the whole game; rotorflug --script FILE replays it\n";
  text += "#: format " + std::to_string(kRecordingFormat) + "\n";
  text += "#: program " + start.program + "\n";
  text += "#: language " + start.language + "\n";
  std::string options;
  // Each option brings its own leading space, so the line needs no separator logic and an empty
  // string means that none was set.
  if (start.noMouse) options += " no-mouse";
  if (start.noJoystick) options += " no-joystick";
  if (start.autopilot) options += " autopilot";
  text += "#: options" + (options.empty() ? std::string(" none") : options) + "\n";
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    const std::string n = std::to_string(i + 1);
    const std::optional<std::string>& level = start.levels[i];
    if (!level) {
      text += "#: level " + n + " none\n";
      continue;
    }
    text += "#: level " + n + " " + Sha256Hex(*level) + "\n";
    // A shipped level is named by its digest alone; ResolveRecordingStart finds its bytes again
    // among the shipped ones. Only a level that differs carries its data.
    if (*level != shipped[i]) text += "#: level " + n + " data " + Base64Encode(*level) + "\n";
  }
  text += "#: table " + (start.table ? Hex(*start.table) : std::string("none")) + "\n";
  return text;
}

// Writes the four words ParseRecordingEnd expects: "end", the time, how the game ended, and the
// exit code.
std::string FormatRecordingEnd(const RecordingEnd& end) {
  return "#: end " + FormatScriptTime(end.time) + (end.stopped ? " stopped " : " exit ") +
         std::to_string(end.code) + "\n";
}

// Takes one header line, starting at the field's name. On false, `error` holds the reason and the
// reader is spent: a field is marked as seen before its value is checked, so a corrected line
// would count as a repeat.
bool RecordingHeaderReader::Field(std::string_view rest, std::string& error) {
  const std::vector<std::string_view> w = Words(rest);
  if (w.empty()) {
    error = "an empty header line";
    return false;
  }
  const std::string_view field = w[0];
  // True the first time a field comes up; a second time it sets `error` and returns false, so
  // callers can return at once.
  auto once = [&](bool& saw) {
    if (saw) error = "the header names its " + std::string(field) + " twice";
    bool first = !saw;
    saw = true;
    return first;
  };
  // Nothing else is read until the format is known. A second format line gets past this block,
  // matches no field below and ends as an unknown one.
  if (!sawFormat_) {
    std::optional<int> format;
    if (field != "format" || w.size() != 2 || !(format = SmallNumber(w[1], 1, 1'000'000))) {
      error = "a recording's header begins with '#: format N'";
      return false;
    }
    // Numbers up to a million pass the check above so that a later format gets this message
    // instead of a complaint about syntax. Lower formats are accepted.
    if (*format > kRecordingFormat) {
      error = "a recording of format " + std::to_string(*format) +
              " needs a newer Rotorflug (this one reads format " +
              std::to_string(kRecordingFormat) + ")";
      return false;
    }
    header_.start.format = *format;
    sawFormat_ = true;
    return true;
  }
  if (field == "program") {
    if (!once(sawProgram_)) return false;
    if (w.size() != 2 || !IsVersion(w[1])) {
      error = "'#: program' takes one version";
      return false;
    }
    header_.start.program = std::string(w[1]);
    return true;
  }
  if (field == "language") {
    if (!once(sawLanguage_)) return false;
    if (w.size() != 2 || !texts::LanguageOfCode(w[1])) {
      error = "'#: language' takes one of " + std::string(texts::KnownLanguageCodes()) +
              (w.size() == 2 ? ", not " + QuoteForMessage(w[1]) : std::string());
      return false;
    }
    header_.start.language = std::string(w[1]);
    return true;
  }
  if (field == "options") {
    if (!once(sawOptions_)) return false;
    if (w.size() == 2 && w[1] == "none") return true;
    for (std::size_t i = 1; i < w.size(); ++i) {
      // The pointer serves both checks below: null means an unknown word, and a flag already true
      // means the option was given twice. "none" beside other options is an unknown word here.
      bool* flag = w[i] == "no-mouse"      ? &header_.start.noMouse
                   : w[i] == "no-joystick" ? &header_.start.noJoystick
                   : w[i] == "autopilot"   ? &header_.start.autopilot
                                           : nullptr;
      if (!flag || *flag) {
        error = "'#: options' takes none, or no-mouse, no-joystick and autopilot, each once, not " +
                QuoteForMessage(w[i]);
        return false;
      }
      *flag = true;
    }
    // With the field name alone the loop above never ran, so the empty list is caught here.
    if (w.size() == 1) {
      error = "'#: options' takes none, or the options";
      return false;
    }
    return true;
  }
  if (field == "level") {
    std::optional<int> n;
    if (w.size() < 3 || !(n = SmallNumber(w[1], 1, static_cast<int>(kLevelFiles)))) {
      error = "'#: level' takes a level from 1 to 6 and its SHA-256, none, or data";
      return false;
    }
    const std::size_t i = static_cast<std::size_t>(*n - 1);
    // The data line may come before or after the level's digest line. Whether the two agree is
    // left to Complete and ResolveRecordingStart.
    if (w[2] == "data") {
      // The length of the text is checked before decoding: 65536 bytes need at most 87384
      // characters, as the encoder rounds up to whole groups of three.
      if (w.size() != 4 || w[3].size() > (kLargestEmbeddedLevel + 2) / 3 * 4) {
        error = "'#: level " + std::to_string(*n) + " data' takes the level file in base64";
        return false;
      }
      if (header_.start.levels[i]) {
        error = "the header holds level " + std::to_string(*n) + "'s data twice";
        return false;
      }
      std::optional<std::string> bytes = Base64Decode(w[3]);
      if (!bytes) {
        error = "level " + std::to_string(*n) + "'s data is not base64";
        return false;
      }
      header_.start.levels[i] = std::move(*bytes);
      return true;
    }
    if (sawLevel_[i]) {
      error = "the header names level " + std::to_string(*n) + " twice";
      return false;
    }
    sawLevel_[i] = true;
    if (w.size() != 3 || !(w[2] == "none" || IsDigest(w[2]))) {
      error =
          "'#: level " + std::to_string(*n) + "' takes the file's SHA-256 (64 hex digits) or none";
      return false;
    }
    // An empty digest stands for "no such file" from here on; Complete and ResolveRecordingStart
    // both rely on it.
    header_.digests[i] = w[2] == "none" ? "" : std::string(w[2]);
    return true;
  }
  if (field == "table") {
    if (!once(sawTable_)) return false;
    if (w.size() != 2) {
      error = "'#: table' takes l.dat's bytes in hex, or none";
      return false;
    }
    if (w[1] == "none") return true;
    std::optional<std::string> bytes;
    // Two digits make one byte, hence twice the byte limit; the size is tested first, so an
    // overlong word is never decoded.
    if (w[1].size() > 2 * kLargestRecordedTable || !(bytes = FromHex(w[1]))) {
      error = "'#: table' takes l.dat's bytes in hex (at most " +
              std::to_string(kLargestRecordedTable) + "), or none";
      return false;
    }
    header_.start.table = std::move(*bytes);
    return true;
  }
  error = "the header field " + QuoteForMessage(field) + " is unknown";
  return false;
}

// To be asked once the last header line is in. The format needs no check of its own: Field accepts
// no program line before it, so a header with a program has a format too.
bool RecordingHeaderReader::Complete(std::string& error) const {
  const char* missing = !sawProgram_    ? "program"
                        : !sawLanguage_ ? "language"
                        : !sawOptions_  ? "options"
                        : !sawTable_    ? "table"
                                        : nullptr;
  if (missing) {
    error = std::string("the recording's header lacks its '#: ") + missing + "' line";
    return false;
  }
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    if (!sawLevel_[i]) {
      error = "the recording's header lacks its '#: level " + std::to_string(i + 1) + "' line";
      return false;
    }
    // This can only be judged at the end, as the data and the "none" may have come in either
    // order.
    if (header_.start.levels[i] && header_.digests[i].empty()) {
      error = "the recording's level " + std::to_string(i + 1) + " is none, yet has data";
      return false;
    }
  }
  return true;
}

// `end` is written only when the whole line is valid. The word count is tested first, so the later
// tests can index the words freely.
bool ParseRecordingEnd(std::string_view rest, RecordingEnd& end, std::string& error) {
  const std::vector<std::string_view> w = Words(rest);
  std::optional<platform::Nanos> time;
  std::optional<int> code;
  if (w.size() != 4 || w[0] != "end" || !(time = ParseTime(w[1])) || *time > kLatestScriptTime ||
      (w[2] != "exit" && w[2] != "stopped") || !(code = SmallNumber(w[3], 0, 255))) {
    error =
        "'#: end' takes the game's last moment, how it ended and its exit code: '#: end 20734ms "
        "exit 0' or '#: end 9000ms stopped 0'";
    return false;
  }
  end = {*time, *code, w[2] == "stopped"};
  return true;
}

// Settles each level in one of three ways: an empty digest means no file, embedded data must match
// its digest, and a digest alone must be that of the shipped level. With only level 3 changed,
// level 3 comes from the recording and the other five from `shipped`. On false, `start` is only
// partly settled and not to be used.
bool ResolveRecordingStart(const RecordingHeader& header,
                           const std::array<std::string_view, kLevelFiles>& shipped,
                           RecordingStart& start, std::string& error) {
  start = header.start;
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string& digest = header.digests[i];
    if (digest.empty()) {
      start.levels[i].reset();
    } else if (header.start.levels[i]) {
      if (Sha256Hex(*header.start.levels[i]) != digest) {
        error = "the data of its level " + n + " is not the file its SHA-256 names";
        return false;
      }
    } else if (Sha256Hex(shipped[i]) == digest) {
      start.levels[i] = std::string(shipped[i]);
    } else {
      error = "its level " + n + " is neither the shipped one nor in the recording";
      return false;
    }
  }
  return true;
}

// A missing file counts as a difference, so the answer is true only when all levels are present
// and equal byte for byte.
bool IsShippedLevelSet(const LevelSet& levels,
                       const std::array<std::string_view, kLevelFiles>& shipped) {
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    if (!levels[i] || *levels[i] != shipped[i]) return false;
  }
  return true;
}

// Reads through the machine's own file access, so the recording holds what the program itself
// would find. The files are read at the moment of the call, which therefore has to come before the
// program changes them.
RecordingStart StartAsTheGameFindsIt(platform::Machine& machine, std::string_view program,
                                     bool autopilot) {
  RecordingStart start;
  start.program = std::string(program);
  const std::string dir = ProgramDirectory(machine.config().programPath);
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    start.levels[i] = ReadAsTheGame(machine.files(), dir + LevelFileName(i), kLargestLevelRead);
  }
  start.table = ReadAsTheGame(machine.files(), dir + "l.dat", kLargestRecordedTable);
  // Any mouse driver other than the complete one is recorded as no mouse.
  start.noMouse = machine.config().mouse != platform::MouseDriverKind::kComplete;
  start.noJoystick = !machine.config().joystick;
  start.autopilot = autopilot;
  start.language = std::string(texts::CodeOf(texts::CurrentLanguage()));
  return start;
}

// Writes the files into `dir`, which must exist. A file the start lacks is neither written nor
// removed, so a leftover one there would be seen by the game. The configuration and the language
// change only after every file is written; on failure they stay as they were, though some files
// may already be in place.
bool LayOutRecordingStart(const RecordingStart& start, const std::string& dir,
                          platform::MachineConfig& config, std::string& error) {
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Taken before fclose, which may overwrite errno.
    int err = ok ? 0 : errno;
    // Buffered bytes may reach the disk only now, so a full disk can show up here first. An
    // earlier failure keeps its own reason.
    if (f && std::fclose(f) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) error = "cannot write " + name + " for the replay: " + std::strerror(err ? err : EIO);
    return ok;
  };
  for (std::size_t i = 0; i < kLevelFiles; ++i) {
    if (start.levels[i] && !put(LevelFileName(i), *start.levels[i])) return false;
  }
  if (start.table && !put("l.dat", *start.table)) return false;
  // A reference to the very string assigned next; this works because the new path is built
  // completely before the assignment. Only the file name is kept: "games/prog.exe" becomes `dir` +
  // "/prog.exe". Without a slash, npos + 1 is 0 and the whole name is taken.
  const std::string& program = config.programPath;
  config.programPath = dir + "/" + program.substr(program.rfind('/') + 1);
  config.mouse =
      start.noMouse ? platform::MouseDriverKind::kAbsent : platform::MouseDriverKind::kComplete;
  config.joystick = !start.noJoystick;
  // The game shows the texts it was recorded with.
  texts::SetLanguage(texts::LanguageOfCode(start.language).value_or(texts::kDefaultLanguage));
  return true;
}

// A game that was stopped from outside is ended at the recorded moment with the recorded code. A
// game that exited by itself should do so again, so it only gets a time limit just past that
// moment. Without a recorded end the configuration stays untouched.
void EndAsRecorded(const Script& script, platform::MachineConfig& config) {
  if (!script.end) return;
  if (script.end->stopped) {
    config.endAt = std::max<platform::Nanos>(script.end->time, 1);
    config.endCode = script.end->code;
    return;
  }
  // One nanosecond later, so an exit at exactly the recorded moment is still within the limit:
  // 20734 ms gives 20734000001.
  const platform::Nanos stop = script.end->time + 1;
  // A maxTime of 0 means no limit. A shorter limit already set is kept.
  if (config.maxTime == 0 || config.maxTime > stop) config.maxTime = stop;
}

// True when the replay ran into the limit EndAsRecorded set, meaning the game did not exit where
// the recording did. Comparing maxTime tells this apart from a shorter limit that was set before
// and ran out first.
bool OutlivedTheRecordedEnd(const Script& script, const platform::MachineConfig& config,
                            bool timedOut) {
  return timedOut && script.end && !script.end->stopped && config.maxTime == script.end->time + 1;
}

}  // namespace hosts
