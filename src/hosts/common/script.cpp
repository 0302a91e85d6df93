/*
 * Turns script text into timed input events, screenshot requests and a recording's header and end.
 * LoadScript and LoadHandedScript obtain the bytes and pass them to ParseScript, which cuts them
 * into lines for a Parser. Parser::Line sends `#:` lines to RecordingLine and reads the others as
 * a time and an action. The Parser writes straight into the caller's Script and error, so
 * ParseScript empties the Script again on failure. Finish has to follow the last line, since it
 * alone checks the header for completeness and stores it.
 */
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hosts/common/pc_keys.h"
#include "hosts/common/printable.h"
#include "hosts/common/run_program.h"
#include "hosts/common/utf8.h"

namespace hosts {

using platform::InputEvent;
using platform::Nanos;

namespace {

constexpr std::size_t kMessageTextLimit = 40;

// Lines, or characters of a `type`, between two looks for a stop signal
// while a script is parsed: a 64 MiB one takes seconds.
constexpr std::size_t kStepsBetweenStopLooks = 1 << 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool ValidUtf8(std::string_view s) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < s.size()) {
    if (!DecodeUtf8(s, pos, cp)) return false;
  }
  return true;
}

// The remainder is printed as six digits and loses its trailing zeros: 2'250'000 ns gives "2",
// then ".250000", and ends as "2.25 ms". The zero-stripping loop stops because a remainder of 0
// never gets there.
std::string FormatMillis(Nanos t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(t / platform::kMillisecond));
  std::string s = buf;
  Nanos frac = t % platform::kMillisecond;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return s + " ms";
}

// from_chars takes no leading '+', so it is dropped first. Trailing text ("12x") and values
// outside 32 bits give nothing.
std::optional<std::int32_t> ParseInt32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseReal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Plain decimal numbers only: no exponents, infinities or hexadecimal.
  for (char c : s) {
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The state of one pass over a script. It keeps references to the caller's Script and error, which
// must outlive it. A method that returns false has set the error, and the pass ends there.
class Parser {
 public:
  Parser(std::string_view name, Script& script, std::string& error)
      : name_(Printable(name)), script_(script), error_(error) {}

  bool Line(std::string_view line, std::size_t number);
  // After the last line: the recording's header complete, when there is one.
  bool Finish();

 private:
  bool RecordingLine(std::string_view rest);
  // Returns false, so that a caller can report and leave in one statement.
  bool Fail(std::string_view what) {
    error_ = name_ + ":" + std::to_string(number_) + ": " + std::string(what);
    return false;
  }
  // A stop signal ends the reading of a long script now and then looked at.
  bool Stopped() {
    if (StopSignal() == 0) return false;
    error_ = "cannot read script " + name_ + ": stopped by " + SignalName(StopSignal());
    return true;
  }
  // Called once an action's arguments are taken from `rest`; trailing blanks are accepted, other
  // text is an error.
  bool NoMore(std::string_view rest, std::string_view action) {
    if (!TrimLeft(rest).empty()) {
      return Fail(std::string(action) + " takes no more than its arguments, not " +
                  QuoteForMessage(TrimRight(TrimLeft(rest))));
    }
    return true;
  }
  bool Key(std::string_view rest);
  bool Type(std::string_view rest);
  bool MouseMove(std::string_view rest);
  bool MouseButton(std::string_view rest, std::string_view action, bool down);
  bool JoyAxis(std::string_view rest);
  bool JoyButton(std::string_view rest, std::string_view action, bool down);
  bool Screenshot(std::string_view rest);

  void Add(const InputEvent& e) { script_.events.Add(e); }

  std::string name_;  // as a message shows it
  Script& script_;
  std::string& error_;
  std::size_t number_ = 0;
  // The last input line's time: the base of a `+` time and the earliest time the next line or the
  // recording's end may have.
  Nanos previous_ = 0;
  // The current line's time, which the action methods put on their events and screenshots.
  Nanos time_ = 0;
  bool input_ = false;  // an input line has come: the header is over
  RecordingHeaderReader header_;
};

}  // namespace

// The word is a view into the caller's text, so it is valid only as long as that text is.
std::string_view NextWord(std::string_view& rest) {
  rest = TrimLeft(rest);
  std::size_t n = 0;
  while (n < rest.size() && !IsBlank(rest[n])) ++n;
  std::string_view word = rest.substr(0, n);
  rest.remove_prefix(n);
  return word;
}

namespace {

bool Parser::Line(std::string_view line, std::size_t number) {
  number_ = number;
  if (number % kStepsBetweenStopLooks == 0 && Stopped()) return false;
  std::string_view rest = TrimLeft(line);
  // Tested before plain comments, which also start with '#' and would swallow the header.
  if (rest.size() >= 2 && rest[0] == '#' && rest[1] == ':') return RecordingLine(rest.substr(2));
  if (rest.empty() || rest.front() == '#') return true;
  // Blank lines and plain comments have returned by now, so they may still follow the end.
  if (script_.end) return Fail("input after the recording's end");
  input_ = true;

  std::string_view timeWord = NextWord(rest);
  // `rest` is neither empty nor blank at its front here, so the word has a first character.
  bool relative = timeWord.front() == '+';
  std::optional<Nanos> t = ParseTime(relative ? timeWord.substr(1) : timeWord);
  if (!t) return Fail("bad time " + QuoteForMessage(timeWord) + " (write 1500, 1500ms or 1.5s)");
  // After a line at 1500, "+250" means 1750. Both terms are bounded near kLatestScriptTime, so the
  // sum cannot overflow before the check below.
  Nanos when = relative ? previous_ + *t : *t;
  if (when > kLatestScriptTime) return Fail("time " + QuoteForMessage(timeWord) + " is too late");
  // Equal times are accepted, so several inputs may share one moment. The order matters because
  // events are appended as they are read.
  if (when < previous_) {
    return Fail("time " + FormatMillis(when) + " is before the previous line's " +
                FormatMillis(previous_));
  }
  time_ = previous_ = when;

  std::string_view action = NextWord(rest);
  if (action.empty()) return Fail("an action must follow the time");
  if (action == "key") return Key(rest);
  if (action == "type") return Type(rest);
  if (action == "mouse-move") return MouseMove(rest);
  if (action == "mouse-down") return MouseButton(rest, action, true);
  if (action == "mouse-up") return MouseButton(rest, action, false);
  if (action == "click") {
    if (!NoMore(rest, action)) return false;
    script_.events.AddClick(time_);
    return true;
  }
  if (action == "joy-axis") return JoyAxis(rest);
  if (action == "joy-down") return JoyButton(rest, action, true);
  if (action == "joy-up") return JoyButton(rest, action, false);
  if (action == "screenshot") return Screenshot(rest);
  return Fail("unknown action " + QuoteForMessage(action));
}

bool Parser::RecordingLine(std::string_view rest) {
  if (script_.end) return Fail("a line after the recording's end");
  std::string why;
  std::string_view first = rest;
  // The word is taken from a copy, so `rest` still begins with "end" for ParseRecordingEnd.
  if (NextWord(first) == "end") {
    if (!header_.started()) return Fail("'#: end' belongs to a recording with a header");
    RecordingEnd end;
    if (!ParseRecordingEnd(rest, end, why)) return Fail(why);
    if (end.time < previous_) {
      return Fail("the end " + FormatMillis(end.time) + " is before the last input's " +
                  FormatMillis(previous_));
    }
    script_.end = end;
    return true;
  }
  // The end line has been dealt with above, as it is the one `#:` line that may follow input.
  if (input_) return Fail("a header line after the input");
  if (!header_.Field(rest, why)) return Fail(why);
  return true;
}

bool Parser::Finish() {
  // A script without header lines leaves `recording` empty, which marks it as a plain one.
  if (!header_.started()) return true;
  std::string why;
  if (!header_.Complete(why)) {
    error_ = name_ + ": " + why;
    return false;
  }
  script_.recording = header_.header();
  return true;
}

bool Parser::Key(std::string_view rest) {
  std::string_view name = NextWord(rest);
  if (name.empty()) return Fail("key needs a key name or a character");
  if (!NoMore(rest, "key")) return false;
  std::optional<hosts::PcKey> key;
  std::size_t pos = 0;
  char32_t cp = 0;
  // A name that is a single character is looked up by what it types, a longer one by its name: "a"
  // is used up by one decoding, while "ab" leaves `pos` at 1 of 2.
  if (DecodeUtf8(name, pos, cp) && pos == name.size()) {
    key = hosts::PcKeyForCharacter(cp);
    if (!key) return Fail("no key types " + QuoteForMessage(name));
  } else {
    key = hosts::PcKeyForName(name);
    if (!key) return Fail("unknown key " + QuoteForMessage(name));
  }
  Add(InputEvent::Key(time_, key->character, key->scan));
  return true;
}

// Takes the rest of the line raw, unlike the other actions, so blanks count: two blanks after
// `type` leave one to be typed, and trailing ones are typed too.
bool Parser::Type(std::string_view rest) {
  // The text starts after the one blank that ends the action's name.
  if (!rest.empty()) rest.remove_prefix(1);
  if (rest.empty()) return Fail("type needs a text");
  // Checked as a whole first, so the loop below can ignore DecodeUtf8's result and rely on `pos`
  // moving on.
  if (!ValidUtf8(rest)) return Fail("the text is not valid UTF-8");
  std::size_t pos = 0;
  script_.events.StartText(time_);
  while (pos < rest.size()) {
    std::size_t start = pos;
    char32_t cp = 0;
    DecodeUtf8(rest, pos, cp);
    std::optional<hosts::PcKey> key = hosts::PcKeyForCharacter(cp);
    if (!key) return Fail("no key types " + QuoteForMessage(rest.substr(start, pos - start)));
    script_.events.Type(key->character, key->scan);
    if (pos % kStepsBetweenStopLooks == 0 && Stopped()) return false;
  }
  return true;
}

bool Parser::MouseMove(std::string_view rest) {
  std::string_view x = NextWord(rest);
  std::string_view y = NextWord(rest);
  if (x.empty() || y.empty()) return Fail("mouse-move needs DX and DY in mickeys");
  if (!NoMore(rest, "mouse-move")) return false;
  // Both counts are signed, and a leading '+' is accepted as well as '-'.
  std::optional<std::int32_t> dx = ParseInt32(x);
  if (!dx) return Fail("bad mickey count " + QuoteForMessage(x));
  std::optional<std::int32_t> dy = ParseInt32(y);
  if (!dy) return Fail("bad mickey count " + QuoteForMessage(y));
  Add(InputEvent::MouseMove(time_, *dx, *dy));
  return true;
}

bool Parser::MouseButton(std::string_view rest, std::string_view action, bool down) {
  std::string_view which = NextWord(rest);
  if (which.empty()) return Fail(std::string(action) + " needs left or right");
  if (!NoMore(rest, action)) return false;
  if (which != "left" && which != "right") {
    return Fail("bad mouse button " + QuoteForMessage(which) + " (left or right)");
  }
  // Mouse buttons are numbered from 0, left then right, while JoyButton passes on the script's own
  // 1 and 2.
  Add(InputEvent::MouseButton(time_, which == "left" ? 0 : 1, down));
  return true;
}

bool Parser::JoyAxis(std::string_view rest) {
  std::string_view word = NextWord(rest);
  if (word.empty()) return Fail("joy-axis needs a position from -1 to 1");
  if (!NoMore(rest, "joy-axis")) return false;
  std::optional<double> x = ParseReal(word);
  if (!x) return Fail("bad number " + QuoteForMessage(word));
  // Both ends are included. ParseReal has already refused anything but a finite plain decimal.
  if (*x < -1.0 || *x > 1.0)
    return Fail("joy-axis " + QuoteForMessage(word) + " is not from -1 to 1");
  Add(InputEvent::JoyAxis(time_, *x));
  return true;
}

bool Parser::JoyButton(std::string_view rest, std::string_view action, bool down) {
  std::string_view which = NextWord(rest);
  if (which.empty()) return Fail(std::string(action) + " needs button 1 or 2");
  if (!NoMore(rest, action)) return false;
  if (which != "1" && which != "2") {
    return Fail("bad joystick button " + QuoteForMessage(which) + " (1 or 2)");
  }
  Add(InputEvent::JoyButton(time_, which == "1" ? 1 : 2, down));
  return true;
}

// The whole rest of the line is the name, so it may hold blanks inside ("my shot.png"); only those
// around it are cut. Requests go to a list of their own, not among the input events.
bool Parser::Screenshot(std::string_view rest) {
  std::string_view file = TrimRight(TrimLeft(rest));
  if (file.empty()) return Fail("screenshot needs a FILE");
  script_.screenshots.push_back({time_, std::string(file)});
  return true;
}

}  // namespace

std::optional<Nanos> ParseTime(std::string_view text) {
  Nanos unit = platform::kMillisecond;
  // Tested before the lone "s", since "1500ms" ends in 's' too. Without a suffix the unit stays
  // the millisecond.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "ms") {
    text.remove_suffix(2);
  } else if (!text.empty() && text.back() == 's') {
    text.remove_suffix(1);
    unit = platform::kSecond;
  }
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // Digits are needed on both sides of a dot: ".5" and "5." are refused, and so is a bare unit.
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
  auto digits = [](std::string_view s) {
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  // Whole units, with a bound that keeps the product in range.
  Nanos value = 0;
  for (char c : whole) {
    value = value * 10 + (c - '0');
    // Checked after each digit, so `value` cannot overflow however long the number is. The bound
    // lets slightly more than kLatestScriptTime through, which Parser::Line then refuses.
    if (value > kLatestScriptTime / unit + 1) return std::nullopt;
  }
  value *= unit;
  // The fraction to the nanosecond; finer digits must be zero.
  Nanos scale = unit;
  for (char c : fraction) {
    // Each digit is worth a tenth of the one before: "1.5s" adds 5 * 100'000'000 to 1'000'000'000.
    // Once the scale is down to 1 ns, only zeros may follow.
    if (scale >= 10) {
      scale /= 10;
      value += (c - '0') * scale;
    } else if (c != '0') {
      return std::nullopt;
    }
  }
  return value;
}

bool ParseScript(std::string_view text, std::string_view name, Script& script, std::string& error) {
  script = Script{};
  Parser parser(name, script, error);
  std::size_t number = 0;
  // A UTF-8 byte order mark, as some editors on Windows write it, is no part of the first line.
  std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Lines count from 1, blank ones and comments included, so that messages name the line an editor
  // shows. A newline at the very end starts no further line.
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Lines may end in CR LF; a CR left here would become part of the last word or of a typed
    // text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!parser.Line(line, number)) {
      // Events and screenshots of the lines before the bad one are already stored, so they are
      // dropped here.
      script = Script{};
      return false;
    }
  }
  if (!parser.Finish()) {
    script = Script{};
    return false;
  }
  return true;
}

bool LoadScript(const std::string& path, Script& script, std::string& error) {
  std::string text, reason;
  // A script may come down a pipe (--script /dev/stdin) or a FIFO.
  FileRead read = ReadFileWithLimit(path, kInputFileLimit, text, reason, SpecialFiles::kRead);
  if (read == FileRead::kRead) return ParseScript(text, path, script, error);
  // The reason for a file that is too large continues "it is"; the other reasons stand by
  // themselves.
  error = "cannot read script " + Printable(path) + ": " +
          (read == FileRead::kTooLarge ? "it is " : "") + reason;
  return false;
}

bool LoadHandedScript(std::uint64_t size, const std::function<bool(char* buffer)>& copy,
                      std::string_view name, Script& script, std::string& error) {
  const std::string cannot = "cannot read script " + Printable(name) + ": ";
  // Compared in 64 bits before the cast to size_t below, which could cut a huge size where size_t
  // is narrower.
  if (size > kInputFileLimit) {
    error = cannot + "it is larger than " + std::to_string(kInputFileLimit >> 20) + " MiB";
    return false;
  }
  std::string text;
  try {
    // The one byte more belongs to the buffer `copy` is promised; it is taken off again before
    // parsing, so it never counts as script text.
    text.resize(static_cast<std::size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    error = cannot + "there is not enough memory for it";
    return false;
  }
  if (!copy(text.data())) {
    error = cannot + "it was not handed over whole";
    return false;
  }
  text.pop_back();
  return ParseScript(text, name, script, error);
}

std::string QuoteForMessage(std::string_view text) {
  // Up to kMessageTextLimit characters (a code point, or a byte that is no
  // UTF-8), and no more than four bytes of message for each.
  std::string out = "'";
  std::size_t pos = 0;
  for (std::size_t shown = 0; pos < text.size(); ++shown) {
    std::size_t start = pos;
    char32_t cp;
    // A byte that does not decode is stepped over alone, so the loop moves on and Printable gets
    // it by itself.
    if (!DecodeUtf8(text, pos, cp)) pos = start + 1;
    std::string piece = Printable(text.substr(start, pos - start));
    // Stops at 40 characters or 160 bytes of escaped text, not counting the opening quote. Setting
    // `pos` back marks the piece as not shown, which is how the line after the loop knows to add
    // "...": 41 plain letters give 40 and the dots, exactly 40 give no dots.
    if (shown == kMessageTextLimit || out.size() - 1 + piece.size() > 4 * kMessageTextLimit) {
      pos = start;
      break;
    }
    out += piece;
  }
  if (pos < text.size()) out += "...";
  return out + "'";
}

}  // namespace hosts
