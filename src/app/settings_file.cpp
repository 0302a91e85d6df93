#include "settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "hosts/common/bounded_read.h"
#include "hosts/common/printable.h"
#include "hosts/common/replace_file.h"
#include "texts/language.h"

namespace app {

namespace {

constexpr int kMinScale = 1, kMaxScale = 16;
constexpr int kMinWindow = 100, kMaxWindow = 16384;
// A settings file is a few lines: anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
// Lines libinih cannot read that are named one by one; the rest are skipped unnamed.
constexpr std::size_t kMaxUnreadLines = 20;

// The file's text, or nullopt with `error` when it cannot be read (a missing
// file is empty text with `missing`). A FIFO or a device is never waited on:
// it is no settings file.
std::optional<std::string> ReadText(const std::string& path, bool& missing, std::string& error) {
  missing = false;
  std::string text, reason;
  switch (
      hosts::ReadFileWithLimit(path, kMaxFileBytes, text, reason, hosts::SpecialFiles::kRefuse)) {
    case hosts::FileRead::kRead:
      return text;
    case hosts::FileRead::kMissing:
      missing = true;
      return std::string();
    case hosts::FileRead::kNotRegular:
      error = hosts::Printable(path) + ": not a regular file, so not a settings file; not read";
      return std::nullopt;
    case hosts::FileRead::kTooLarge:
      error = hosts::Printable(path) + ": larger than 64 KiB, so not a settings file; not read";
      return std::nullopt;
    default:
      error = "cannot read " + hosts::Printable(path) + ": " + reason;
      return std::nullopt;
  }
}

// Feeds libinih one line at a time, so that every setting it hands on is
// known by its line. Lines too long for libinih are passed as blank and
// remembered.
struct LineReader {
  std::istringstream text;
  int line = 0;
  std::vector<int> tooLong;
};

char* NextLine(char* str, int num, void* stream) {
  auto* reader = static_cast<LineReader*>(stream);
  std::string line;
  if (!std::getline(reader->text, line)) return nullptr;
  ++reader->line;
  if (line.size() + 2 > static_cast<std::size_t>(num)) {
    reader->tooLong.push_back(reader->line);
    line.clear();
  }
  std::memcpy(str, line.data(), line.size());
  str[line.size()] = '\n';
  str[line.size() + 1] = '\0';
  return str;
}

using Handler = std::function<void(const std::string& section, const std::string& name,
                                   const std::string& value, int line)>;

struct Parse {
  LineReader reader;
  Handler handler;
};

int OnSetting(void* user, const char* section, const char* name, const char* value) {
  auto* parse = static_cast<Parse*>(user);
  parse->handler(section, name, value ? value : "", parse->reader.line);
  return 1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One pass of libinih over `text`: the first line it could not read as a
// setting or a section (0 for none), and the lines too long for it.
int ParseOnce(const std::string& text, Handler handler, std::vector<int>* tooLong) {
  Parse parse;
  parse.reader.text.str(text);
  parse.handler = std::move(handler);
  int first = ini_parse_stream(NextLine, &parse.reader, OnSetting, &parse);
  if (tooLong) *tooLong = parse.reader.tooLong;
  return first;
}

// Runs `handler` over every setting of `text`; returns the lines libinih
// could not read as a setting or a section, and the ones too long for it.
std::vector<int> ParseIni(const std::string& text, Handler handler) {
  // A line that starts with blanks is a setting of its own, never the
  // continuation of the one before.
  ini_allow_multiline = false;
  // libinih names only the first line it could not read: each is blanked
  // and the text read again, until none is left.
  std::vector<std::string> lines = Lines(text);
  std::vector<int> bad;
  auto ignore = [](const std::string&, const std::string&, const std::string&, int) {};
  for (int first;
       bad.size() < kMaxUnreadLines && (first = ParseOnce(Joined(lines), ignore, nullptr)) > 0;) {
    bad.push_back(first);
    if (static_cast<std::size_t>(first) > lines.size()) break;
    lines[static_cast<std::size_t>(first - 1)].clear();
  }
  std::vector<int> tooLong;
  ParseOnce(Joined(lines), std::move(handler), &tooLong);
  bad.insert(bad.end(), tooLong.begin(), tooLong.end());
  std::sort(bad.begin(), bad.end());
  return bad;
}

std::optional<bool> ParseSwitch(std::string value) {
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (value == "yes" || value == "true" || value == "on" || value == "1") return true;
  if (value == "no" || value == "false" || value == "off" || value == "0") return false;
  return std::nullopt;
}

std::optional<int> ParseNumber(const std::string& value, int low, int high) {
  int n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < low || n > high) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::string SettingsPath(const Environment& env) {
  std::string dir = XdgDirectory(env, "XDG_CONFIG_HOME", ".config");
  return dir.empty() ? "" : dir + "/rotorflug/rotorflug.conf";
}

HostSettings ReadSettings(const std::string& path, const KeyNameCheck& isKeyName,
                          std::vector<std::string>& warnings) {
  bool missing = false;
  std::string error;
  std::optional<std::string> text = ReadText(path, missing, error);
  if (!text) {
    warnings.push_back(error);
    return {};
  }
  return ParseSettings(*text, path, isKeyName, warnings);
}

HostSettings ParseSettings(const std::string& text, const std::string& path,
                           const KeyNameCheck& isKeyName, std::vector<std::string>& warnings) {
  HostSettings s;

  std::vector<std::pair<int, std::string>> bad;  // by line
  auto warn = [&](int line, const std::string& what) { bad.emplace_back(line, what); };
  using Apply = std::function<bool(const std::string&)>;
  auto onOff = [](std::optional<bool>& field) -> Apply {
    return [&field](const std::string& v) { return (field = ParseSwitch(v)).has_value(); };
  };
  auto number = [](std::optional<int>& field, int low, int high) -> Apply {
    return [&field, low, high](const std::string& v) {
      return (field = ParseNumber(v, low, high)).has_value();
    };
  };
  // A name kept as written when `known` knows it: a key, a language.
  using Known = std::function<bool(const std::string&)>;
  auto knownName = [](std::optional<std::string>& field, const Known& known) -> Apply {
    return [&field, known](const std::string& v) {
      field = known(v) ? std::optional<std::string>(v) : std::nullopt;
      return field.has_value();
    };
  };
  auto key = [&](std::optional<std::string>& field) { return knownName(field, isKeyName); };
  const Known isLanguageCode = [](const std::string& v) {
    return texts::LanguageOfCode(v).has_value();
  };
  const std::string languageCodes =
      "a language code (" + std::string(texts::KnownLanguageCodes()) + ")";
  struct Setting {
    Apply apply;
    std::string expected;
  };
  const std::map<std::pair<std::string, std::string>, Setting> settings = {
      {{"window", "scale"}, {number(s.scale, kMinScale, kMaxScale), "a whole number from 1 to 16"}},
      {{"window", "fullscreen"}, {onOff(s.fullscreen), "yes or no"}},
      {{"window", "integer-scale"}, {onOff(s.integerScale), "yes or no"}},
      {{"window", "pause-on-focus-loss"}, {onOff(s.pauseOnFocusLoss), "yes or no"}},
      {{"window", "width"},
       {number(s.width, kMinWindow, kMaxWindow), "a whole number from 100 to 16384"}},
      {{"window", "height"},
       {number(s.height, kMinWindow, kMaxWindow), "a whole number from 100 to 16384"}},
      {{"window", "size-kept-at-scale"},
       {number(s.sizeKeptAtScale, kMinScale, kMaxScale), "a whole number from 1 to 16"}},
      {{"sound", "mute"}, {onOff(s.mute), "yes or no"}},
      {{"sound", "volume"}, {number(s.volume, 0, 100), "a whole number from 0 to 100"}},
      {{"joystick-keys", "left"}, {key(s.stickLeft), "a key name such as Left or Keypad 4"}},
      {{"joystick-keys", "right"}, {key(s.stickRight), "a key name such as Right or Keypad 6"}},
      {{"joystick-keys", "button-1"}, {key(s.button1), "a key name such as Left Ctrl or Space"}},
      {{"joystick-keys", "button-2"}, {key(s.button2), "a key name such as Up or Return"}},
      {{"game", "language"}, {knownName(s.language, isLanguageCode), languageCodes}},
  };

  std::vector<int> unread = ParseIni(text, [&](const std::string& section, const std::string& name,
                                               const std::string& value, int line) {
    auto it = settings.find({section, name});
    if (it == settings.end()) {
      warn(line, "unknown setting " + hosts::Printable(name) +
                     (section.empty() ? "" : " in [" + hosts::Printable(section) + "]"));
    } else if (!it->second.apply(value)) {
      warn(line, name + " must be " + it->second.expected + ", not \"" + hosts::Printable(value) +
                     "\"; the default is used");
    }
  });
  for (int line : unread) warn(line, "not a setting (NAME = VALUE) nor a [section]; line skipped");
  std::stable_sort(bad.begin(), bad.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, what] : bad) {
    warnings.push_back(hosts::Printable(path) + ":" + std::to_string(line) + ": " + what);
  }
  return s;
}

namespace {

// The section a line opens ("[name]"), or nothing, as libinih reads it:
// blanks before the bracket are skipped, the name is what stands between the
// brackets, blanks and all ("[window ]" is no [window]).
std::optional<std::string> SectionOf(const std::string& line) {
  std::size_t open = 0;
  while (open < line.size() && std::isspace(static_cast<unsigned char>(line[open]))) ++open;
  if (open == line.size() || line[open] != '[') return std::nullopt;
  std::size_t close = line.find(']', open);
  if (close == std::string::npos) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

// `text`'s lines with one setting put in.
void PutSetting(std::vector<std::string>& lines, const SettingLine& setting, bool fresh) {
  const std::string wanted = setting.name + " = " + setting.value;
  // The lines (from 1) of the setting and of the section's others.
  std::vector<int> own;
  int lastOfSection = 0;
  const std::vector<int> unread = ParseIni(
      Joined(lines),
      [&](const std::string& section, const std::string& name, const std::string&, int line) {
        if (section != setting.section) return;
        if (name == setting.name) own.push_back(line);
        lastOfSection = std::max(lastOfSection, line);
      });
  for (int line : own) lines[static_cast<std::size_t>(line - 1)] = wanted;
  if (!own.empty()) return;
  // After the section's last setting, or its last header when it has none.
  // A line libinih cannot read (too long, or cut short by a NUL byte) opens
  // no section for it, whatever it looks like: a setting put after it would
  // be in the section before, and put in again at every write.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    if (std::binary_search(unread.begin(), unread.end(), line)) continue;
    if (SectionOf(lines[i]) == setting.section) {
      lastOfSection = std::max(lastOfSection, line);
    }
  }
  if (lastOfSection > 0) {
    lines.insert(lines.begin() + lastOfSection, wanted);
    return;
  }
  if (fresh && lines.empty()) {
    lines.push_back("# Rotorflug's window settings; rotorflug(6) lists them all.");
    lines.push_back("# The command line overrides them.");
  } else if (!lines.empty() && !lines.back().empty()) {
    lines.push_back("");
  }
  lines.push_back("[" + setting.section + "]");
  lines.push_back(wanted);
}

}  // namespace

std::vector<SettingLine> WindowSizeLines(int width, int height, int scale) {
  // A size the file cannot hold would be refused when it is read again: the
  // nearest one it can hold is kept.
  width = std::clamp(width, kMinWindow, kMaxWindow);
  height = std::clamp(height, kMinWindow, kMaxWindow);
  std::vector<SettingLine> lines = {{"window", "width", std::to_string(width)},
                                    {"window", "height", std::to_string(height)}};
  if (scale > 0) {
    lines.push_back(
        {"window", "size-kept-at-scale", std::to_string(std::clamp(scale, kMinScale, kMaxScale))});
  }
  return lines;
}

std::string WithSettings(const std::string& text, const std::vector<SettingLine>& settings,
                         bool fresh) {
  std::vector<std::string> lines = Lines(text);
  for (const SettingLine& setting : settings) PutSetting(lines, setting, fresh);
  return Joined(lines);
}

bool SaveWindowSize(const std::string& path, int width, int height, std::string& error) {
  return SaveSettings(path, WindowSizeLines(width, height, 0), error);
}

bool SaveSettings(const std::string& path, const std::vector<SettingLine>& settings,
                  std::string& error) {
  bool missing = false;
  std::optional<std::string> text = ReadText(path, missing, error);
  if (!text) return false;  // a file that cannot be read is never written over
  const std::string out = WithSettings(*text, settings, missing);
  if (out == *text) {
    hosts::RemoveLeftoversOfReplacing(path);
    return true;
  }

  // A file kept elsewhere and linked here (a player's dotfiles) is replaced
  // where it is, and the link stays; only the file's own directories are made.
  std::string reason;
  struct stat st {};
  if (missing && ::lstat(path.c_str(), &st) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) {
      error = hosts::CannotWrite(path, ec.message());
      return false;
    }
  }
  if (!hosts::ReplaceFile(path, out, reason)) {
    error = hosts::CannotWrite(path, reason);
    return false;
  }
  return true;
}

}  // namespace app
