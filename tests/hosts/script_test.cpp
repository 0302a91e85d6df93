/*
 * Pins the language of input scripts, in which each line gives a time and an action for the
 * emulated PC. ParseScript turns a text into a Script, whose events come out in time order and
 * whose screenshots are kept in a list of their own, or it fails with one message that begins with
 * the script's name. LoadScript and LoadHandedScript put a size limit and their own read errors in
 * front of the same parser. The tests go from single times through actions and their order to
 * faulty, random and oversized input, and compare most messages whole, so a change of wording
 * shows here.
 */
#include "hosts/common/script.h"

#include "hosts/common/printable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using hosts::ParseScript;
using hosts::ParseTime;
using hosts::Script;
using platform::InputEvent;
using platform::InputKind;
using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;

// No value in nanos means that ParseTime must refuse the text.
struct TimeCase {
  const char* text;
  std::optional<Nanos> nanos;
};

// A number without a unit counts as milliseconds. Signs are refused here although a script line
// may begin with '+': relative time is a matter of the line, not of the time itself.
TEST(ParseTimeTest, MillisecondsAndSeconds) {
  // 0.25ms is 250,000 ns. A tenth decimal of a second is finer than a nanosecond, so it passes as
  // 0 and is refused as 1 instead of being rounded away. A number too large to hold is refused
  // too.
  const TimeCase cases[] = {
      {"0", 0},
      {"1500", 1500 * kMillisecond},
      {"1500ms", 1500 * kMillisecond},
      {"1.5s", 1500 * kMillisecond},
      {"2s", 2 * kSecond},
      {"0.25ms", 250'000},
      {"1.000000001s", kSecond + 1},
      {"1.0000000010s", kSecond + 1},  // zeros finer than a nanosecond are harmless
      {"1.0000000011s", std::nullopt},
      {"", std::nullopt},
      {"ms", std::nullopt},
      {"s", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1.", std::nullopt},
      {".5s", std::nullopt},
      {"1.5.2", std::nullopt},
      {"12x", std::nullopt},
      {"1e3", std::nullopt},
      {"5 s", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const TimeCase& c : cases) {
    // The quotes make the empty text visible in a failure.
    EXPECT_EQ(ParseTime(c.text), c.nanos) << '"' << c.text << '"';
  }
}

// The events in the order the script hands them on.
std::vector<InputEvent> Events(const Script& s) {
  // A copy, so that tests can index the events and keep them after the Script is gone, as happens
  // below where a temporary Script is passed in.
  return std::vector<InputEvent>(s.events.begin(), s.events.end());
}

// For scripts that must be good. A fatal ASSERT needs a function returning void, so a failure is
// noted with EXPECT and the caller goes on with whatever s holds.
Script MustParse(const std::string& text) {
  Script s;
  std::string error;
  EXPECT_TRUE(ParseScript(text, "s.txt", s, error)) << error;
  return s;
}

// Every action, as the PC is to see it.
TEST(ParseScriptTest, EveryAction) {
  // The layout is tested along with the actions: blank lines, indented comments, tabs between
  // words, and a carriage return before the newline that must not become part of the key.
  Script s = MustParse(
      "# a comment\n"
      "\n"
      "100 key Esc\n"
      "  # an indented comment\n"
      "200ms key Enter\n"
      "0.3s key z\n"
      "300 key Y\n"
      "400 key F12\n"
      "500 key Up\n"
      "600 mouse-move -12 +7\n"
      "700 mouse-down left\n"
      "800 mouse-up right\n"
      "900 joy-axis -0.5\n"
      "1000 joy-down 1\n"
      "1100 joy-up 2\n"
      "1200\tkey\tä\r\n");
  // Scan codes follow the German layout, where z and y have changed places: 'z' is 0x15 and 'Y'
  // 0x2C. F12 has no character and gives 0, Up gives the 0xE0 of the extended keys, and ä arrives
  // as 0x84 in code page 437. Mouse buttons count from 0 (left), joystick buttons from 1.
  std::vector<InputEvent> want = {
      InputEvent::Key(100 * kMillisecond, 0x1B, 0x01),
      InputEvent::Key(200 * kMillisecond, 0x0D, 0x1C),
      InputEvent::Key(300 * kMillisecond, 'z', 0x15),
      InputEvent::Key(300 * kMillisecond, 'Y', 0x2C),
      InputEvent::Key(400 * kMillisecond, 0x00, 0x86),
      InputEvent::Key(500 * kMillisecond, 0xE0, 0x48),
      InputEvent::MouseMove(600 * kMillisecond, -12, 7),
      InputEvent::MouseButton(700 * kMillisecond, 0, true),
      InputEvent::MouseButton(800 * kMillisecond, 1, false),
      InputEvent::JoyAxis(900 * kMillisecond, -0.5),
      InputEvent::JoyButton(1000 * kMillisecond, 1, true),
      InputEvent::JoyButton(1100 * kMillisecond, 2, false),
      InputEvent::Key(1200 * kMillisecond, 0x84, 0x28),
  };
  const std::vector<InputEvent> events = Events(s);
  // Fatal, because the loop below indexes both lists by the same i. The count got by walking the
  // events and the one from size() are checked separately.
  ASSERT_EQ(events.size(), want.size());
  ASSERT_EQ(s.events.size(), want.size());
  // Fields are compared one by one, so a failure names the field, and those that an event's kind
  // does not use must match as well.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const InputEvent& a = events[i];
    const InputEvent& b = want[i];
    EXPECT_EQ(a.time, b.time) << "event " << i;
    EXPECT_EQ(a.kind, b.kind) << "event " << i;
    EXPECT_EQ(a.character, b.character) << "event " << i;
    EXPECT_EQ(a.scan, b.scan) << "event " << i;
    EXPECT_EQ(a.dx, b.dx) << "event " << i;
    EXPECT_EQ(a.dy, b.dy) << "event " << i;
    EXPECT_EQ(a.button, b.button) << "event " << i;
    EXPECT_EQ(a.down, b.down) << "event " << i;
    EXPECT_EQ(a.axis, b.axis) << "event " << i;
  }
  EXPECT_TRUE(s.screenshots.empty());
}

// The first line counts from 0, so +250 gives 250 ms. 1s is absolute, then +200ms makes 1200 and
// +0.5s 1700, and +0 stays at 1700.
TEST(ParseScriptTest, RelativeTimesFollowThePreviousLine) {
  Script s = MustParse(
      "+250 key a\n"
      "1s key b\n"
      "+200ms key c\n"
      "+0.5s key d\n"
      "+0 key e\n");
  std::vector<Nanos> times;
  for (const InputEvent& e : s.events) times.push_back(e.time);
  EXPECT_EQ(times, (std::vector<Nanos>{250 * kMillisecond, 1000 * kMillisecond, 1200 * kMillisecond,
                                       1700 * kMillisecond, 1700 * kMillisecond}));
}

// `type` sends one character every 100 ms; umlauts and ß arrive in code page 437,
// and a later line's events sort in among them: at one time in the script's
// order, a text or a click begun before a line coming before it.
TEST(ParseScriptTest, TypeSpacesItsCharactersAndKeepsTimeOrder) {
  // Each event as "MS:WHAT": a key's code page 437 character (hex above
  // 7Fh), a mouse button's "down" or "up".
  auto describe = [](const InputEvent& e) {
    // Eight bytes hold the longest text, "down", with its terminating zero.
    char what[8];
    if (e.kind == InputKind::kMouseButton) {
      // The button itself is left out: the cases below contain no mouse action but click.
      std::snprintf(what, sizeof what, "%s", e.down ? "down" : "up");
    } else if (e.character < 0x80 && e.character >= 0x20) {
      // Blank counts as printable, hence "1200: " in the first case. Characters under 20h go the
      // hex way below, so Esc appears as 1B.
      std::snprintf(what, sizeof what, "%c", e.character);
    } else {
      std::snprintf(what, sizeof what, "%02X", e.character);
    }
    return std::to_string(e.time / kMillisecond) + ":" + what;
  };
  struct Case {
    const char* script;
    std::vector<std::string> events;
  } cases[] = {
      {"1000 type H\xC3\xA4 \xC3\x9F\xC3\x96\n1150 key Esc\n",
       {"1000:H", "1100:84", "1150:1B", "1200: ", "1300:E1", "1400:99"}},
      {"0 type ab\n0 type cd\n50 key x\n100 key y\n",
       {"0:a", "0:c", "50:x", "100:b", "100:d", "100:y"}},
      {"0 click\n0 click\n0 key a\n100 key b\n+0 type cd\n",
       {"0:down", "0:down", "0:a", "100:up", "100:up", "100:b", "100:c", "200:d"}},
      {"0 type abc\n100 click\n200 type d\n",
       {"0:a", "100:b", "100:down", "200:c", "200:up", "200:d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script s = MustParse(c.script);
    std::vector<std::string> got;
    for (const InputEvent& e : s.events) got.push_back(describe(e));
    EXPECT_EQ(got, c.events);
    // The size, the first and the last event can be asked for without walking the events, so each
    // is held against the list got by walking.
    EXPECT_EQ(s.events.size(), c.events.size());
    EXPECT_EQ(describe(s.events.front()), c.events.front());
    EXPECT_EQ(describe(s.events.back()), c.events.back());
  }
  // The scan codes come with the characters.
  const std::vector<InputEvent> typed = Events(MustParse("0 type H\xC3\xA4\n"));
  // Fatal, since the two elements are read next.
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].scan, 0x23);
  EXPECT_EQ(typed[1].scan, 0x28);
  // A script without input has no first or last event to speak of.
  Script none = MustParse("# nothing\n");
  EXPECT_TRUE(none.events.empty());
  EXPECT_EQ(none.events.begin(), none.events.end());
  // Unlike a std::vector's, back() may be called here on an empty list and gives an event at time
  // 0.
  EXPECT_EQ(none.events.back().time, 0);
}

// The release follows 100 ms after the press, so a click at 2 s ends at 2.1 s. Button 0 is the
// left one.
TEST(ParseScriptTest, ClickIsAPressAndAReleaseLater) {
  Script s = MustParse("2s click\n");
  const std::vector<InputEvent> events = Events(s);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, InputKind::kMouseButton);
  EXPECT_TRUE(events[0].down);
  EXPECT_EQ(events[0].time, 2 * kSecond);
  EXPECT_FALSE(events[1].down);
  EXPECT_EQ(events[1].button, 0);
  EXPECT_EQ(events[1].time, 2 * kSecond + 100 * kMillisecond);
}

TEST(ParseScriptTest, ScreenshotsTakeTheRestOfTheLine) {
  // The blank inside the second name stays, the two at its end are cut. A screenshot line also
  // sets the time for the next relative one: 500 ms + 1 s = 1500 ms.
  Script s = MustParse(
      "500 screenshot title.png\n"
      "+1s screenshot out/with space.png  \n");
  EXPECT_EQ(s.screenshots,
            (std::vector<hosts::ScreenshotRequest>{{500 * kMillisecond, "title.png"},
                                                   {1500 * kMillisecond, "out/with space.png"}}));
}

// The message is compared in full, name and line number included.
struct ErrorCase {
  const char* script;
  const char* error;  // the whole message
};

TEST(ParseScriptTest, ErrorsNameTheFileAndLine) {
  const ErrorCase cases[] = {
      {"100 jump\n", "s.txt:1: unknown action 'jump'"},
      {"# ok\n\nfoo key a\n", "s.txt:3: bad time 'foo' (write 1500, 1500ms or 1.5s)"},
      {"1.5x key a\n", "s.txt:1: bad time '1.5x' (write 1500, 1500ms or 1.5s)"},
      {"-5 key a\n", "s.txt:1: bad time '-5' (write 1500, 1500ms or 1.5s)"},
      {"+ key a\n", "s.txt:1: bad time '+' (write 1500, 1500ms or 1.5s)"},
      {"2s key a\n1999 key b\n", "s.txt:2: time 1999 ms is before the previous line's 2000 ms"},
      {"100\n", "s.txt:1: an action must follow the time"},
      {"100 key\n", "s.txt:1: key needs a key name or a character"},
      {"100 key Escape\n", "s.txt:1: unknown key 'Escape'"},
      {"100 key F13\n", "s.txt:1: unknown key 'F13'"},
      {"100 key a b\n", "s.txt:1: key takes no more than its arguments, not 'b'"},
      {"100 key \xE2\x82\xAC\n", "s.txt:1: no key types '\xE2\x82\xAC'"},
      {"100 key \xC3\n", "s.txt:1: unknown key '\\xC3'"},
      {"100 type\n", "s.txt:1: type needs a text"},
      {"100 type ab\xFF\n", "s.txt:1: the text is not valid UTF-8"},
      {"100 type a\tb\n", "s.txt:1: no key types '\\t'"},
      {"100 key \xC2\x9B\n", "s.txt:1: no key types '\\u009B'"},  // a C1 control: CSI
      {"100 key a\\b\n", "s.txt:1: unknown key 'a\\\\b'"},
      {"100 mouse-move 5\n", "s.txt:1: mouse-move needs DX and DY in mickeys"},
      {"100 mouse-move 5 x\n", "s.txt:1: bad mickey count 'x'"},
      {"100 mouse-move 1.5 2\n", "s.txt:1: bad mickey count '1.5'"},
      {"100 mouse-move 99999999999 2\n", "s.txt:1: bad mickey count '99999999999'"},
      {"100 mouse-down\n", "s.txt:1: mouse-down needs left or right"},
      {"100 mouse-up middle\n", "s.txt:1: bad mouse button 'middle' (left or right)"},
      {"100 click left\n", "s.txt:1: click takes no more than its arguments, not 'left'"},
      {"100 joy-axis\n", "s.txt:1: joy-axis needs a position from -1 to 1"},
      {"100 joy-axis 1.5\n", "s.txt:1: joy-axis '1.5' is not from -1 to 1"},
      {"100 joy-axis nan\n", "s.txt:1: bad number 'nan'"},
      {"100 joy-axis 1e0\n", "s.txt:1: bad number '1e0'"},
      {"100 joy-down 3\n", "s.txt:1: bad joystick button '3' (1 or 2)"},
      {"100 joy-up\n", "s.txt:1: joy-up needs button 1 or 2"},
      {"100 screenshot   \n", "s.txt:1: screenshot needs a FILE"},
      {"1000000001s key a\n", "s.txt:1: time '1000000001s' is too late"},
      {"1000000000s key a\n+1 key b\n", "s.txt:2: time '+1' is too late"},
  };
  for (const ErrorCase& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, "s.txt", s, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    // Failure hands over nothing, not even the good lines before the fault: "2s key a" is fine,
    // but the line after it empties the script.
    EXPECT_TRUE(s.events.empty() && s.screenshots.empty()) << c.script;
  }
}

// A byte order mark at the start is no part of the script (an editor's
// doing); anywhere else it is what it is, a mistake.
TEST(ParseScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string levels;
  // A recording's header must name all six levels, or the parser would report the missing one
  // instead of showing what it does with the mark.
  for (int n = 1; n <= 6; ++n) levels += "#: level " + std::to_string(n) + " none\n";
  // A null error stands for success. A mark alone is an empty script, and of two marks just the
  // first is skipped: the second becomes part of the time and appears unescaped in the message.
  struct Case {
    const char* what;
    std::string text;
    std::size_t events;
    bool recording;
    const char* error;
  } cases[] = {
      {"before the first event", bom + "100 key a\r\n200 key b\r\n", 2, false, nullptr},
      {"before a comment", bom + "# mine\n100 key a\n", 1, false, nullptr},
      {"before a recording's header",
       bom + "#: format 1\n#: program 0.1.0\n#: language de\n#: options none\n" + levels +
           "#: table none\n100 key a\n",
       1, true, nullptr},
      {"alone", bom, 0, false, nullptr},
      {"on the second line", "100 key a\n" + bom + "200 key b\n", 0, false,
       "s.txt:2: bad time '\uFEFF200' (write 1500, 1500ms or 1.5s)"},
      {"twice", bom + bom + "100 key a\n", 0, false,
       "s.txt:1: bad time '\uFEFF100' (write 1500, 1500ms or 1.5s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    std::string error;
    // The error column decides both checks: ParseScript must return true exactly where no message
    // is expected.
    EXPECT_EQ(ParseScript(c.text, "s.txt", s, error), c.error == nullptr) << error;
    // A null pointer must not reach the comparison with a std::string, so it is turned into the
    // empty text first.
    EXPECT_EQ(error, c.error ? c.error : "");
    EXPECT_EQ(s.events.size(), c.events);
    EXPECT_EQ(s.recording.has_value(), c.recording);
  }
}

TEST(ParseScriptTest, MessagesStayOnOneShortLine) {
  Script s;
  std::string error;
  // Text quoted from a script has to be cut: 500 characters go in, and the whole message stays
  // under 100.
  std::string longName(500, 'Q');
  ASSERT_FALSE(ParseScript("100 key " + longName + "\n", "s.txt", s, error));
  EXPECT_LT(error.size(), 100u);
  // Of the two carriage returns the last belongs to the line's end and is dropped; the first stays
  // in the action's name and is shown as \r.
  ASSERT_FALSE(ParseScript("100 jump\x1B[2J\r\r\n", "s.txt", s, error));
  EXPECT_EQ(error, "s.txt:1: unknown action 'jump\\e[2J\\r'");
}

// Scripts come from outside: whatever bytes a file holds give a script or one
// message, never a crash (run under the sanitizers this also catches overreads).
TEST(ParseScriptTest, ArbitraryBytesNeverBreakTheParser) {
  // The fixed seed and the plain remainders below give the same 3000 texts on every run, so a
  // failure can be repeated.
  std::mt19937 rng(1234);
  const std::string pieces[] = {"100",        "+",
                                "ms",         "s",
                                ".",          " ",
                                "\t",         "\n",
                                "\r",         "key",
                                "type",       "mouse-move",
                                "joy-axis",   "-1",
                                "\xC3",       "\xA4",
                                "\xF0",       "#",
                                "screenshot", "click",
                                "Esc",        "9999999999999999"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // From 0 to 23 pieces, so the empty script is among the possible texts.
    int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) {
      // About one piece in three is a random byte. The rest are words of the language, without
      // which hardly any text would get past the time at the start of its line.
      if (rng() % 3 == 0) {
        text.push_back(static_cast<char>(rng() % 256));
      } else {
        text += pieces[rng() % std::size(pieces)];
      }
    }
    Script s;
    std::string error;
    // Either outcome is allowed; a refusal must still begin with the script's name and stay on one
    // line.
    if (!ParseScript(text, "f", s, error)) {
      EXPECT_EQ(error.rfind("f:", 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(LoadScriptTest, ReadsAFileAndNamesItInErrors) {
  std::string path = ::testing::TempDir() + "/load_script_test.txt";
  // Binary mode, so the newlines reach the disk as written on any platform.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("100 key a\n200 key ?\n300 key nope\n", f);
  // Closing writes out the buffered text; LoadScript might otherwise find the file empty.
  std::fclose(f);
  Script s;
  std::string error;
  EXPECT_FALSE(hosts::LoadScript(path, s, error));
  EXPECT_EQ(error, path + ":3: unknown key 'nope'");

  EXPECT_FALSE(hosts::LoadScript(path + ".missing", s, error));
  EXPECT_EQ(error, "cannot read script " + path + ".missing: No such file or directory");
  // A directory cannot be read as a script. The reason given is left open here, and just the start
  // of the message is checked.
  EXPECT_FALSE(hosts::LoadScript(::testing::TempDir(), s, error));
  EXPECT_EQ(error.rfind("cannot read script ", 0), 0u) << error;
  std::remove(path.c_str());
}

// A script handed over whole (the page's) is bounded as a file is: one over
// 64 MiB is refused and never copied in; one that does not come whole is an
// error; any other is parsed as a file's.
TEST(LoadScriptTest, AHandedScriptIsBoundedAsAFile) {
  // Three events: the key, the click's press and its release.
  const std::string good = "100 key a\n200 click\n";
  // size is what the caller announces, before any byte is handed over.
  struct Case {
    const char* what;
    std::uint64_t size;
    bool copied;  // the copy succeeds
    std::size_t events;
    std::string error;
  } cases[] = {
      {"a script", good.size(), true, 3, ""},
      {"one at the limit", hosts::kInputFileLimit, true, 0, ""},
      {"one a byte over the limit", hosts::kInputFileLimit + 1, true, 0,
       "cannot read script page: it is larger than 64 MiB"},
      {"one of 2 GiB", std::uint64_t{1} << 31, true, 0,
       "cannot read script page: it is larger than 64 MiB"},
      {"one that does not come whole", good.size(), false, 0,
       "cannot read script page: it was not handed over whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int copies = 0;
    // Stands in for the page: it writes the text and a terminating zero, so the buffer it gets
    // must hold size + 1 bytes.
    auto copy = [&](char* buffer) {
      ++copies;
      if (!c.copied) return false;
      // For the size at the limit the text is all '#', a single comment that is accepted and gives
      // no events.
      std::string text = c.size == good.size() ? good : std::string(c.size, '#');
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      return true;
    };
    Script s;
    std::string error;
    EXPECT_EQ(hosts::LoadHandedScript(c.size, copy, "page", s, error), c.error.empty()) << error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.events.size(), c.events);
    // Over the limit the copy is not even tried, so the 2 GiB case needs no such buffer. Otherwise
    // it is called once, and not again after it fails.
    EXPECT_EQ(copies, c.size > hosts::kInputFileLimit ? 0 : 1);
  }
}

// Script files are read whole, but no more than 64 MiB of them: /dev/zero
// or a huge file is refused quickly, in bounded memory.
TEST(LoadScriptTest, FilesOverTheLimitAreRefused) {
  namespace fs = std::filesystem;
  // /dev/zero never ends and reports no size, so it is refused just when the bytes are counted as
  // they are read.
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  const fs::path dir = fs::path(::testing::TempDir()) / "load_script_limit_test";
  fs::create_directories(dir);
  // Sparse files: their size costs no disk.
  auto sized = [&](const std::string& name, const std::string& start, std::uintmax_t size) {
    // The temporary stream is closed at the end of its statement, so the start is on disk before
    // the file is stretched; the added part reads as zero bytes.
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << start;
    fs::resize_file(p, size);
    return p.string();
  };
  for (const std::string& path :
       {std::string("/dev/zero"), sized("over.txt", "100 key a\n", hosts::kInputFileLimit + 1)}) {
    Script s;
    std::string error;
    EXPECT_FALSE(hosts::LoadScript(path, s, error)) << path;
    EXPECT_EQ(error, "cannot read script " + path + ": it is larger than 64 MiB");
  }
  // At the limit it is still read: a script whose last comment runs on.
  Script s;
  std::string error;
  // Behind the '#' the zero bytes run to the end without a newline, so they all belong to that
  // comment, and the key on the first line is the one event.
  EXPECT_TRUE(hosts::LoadScript(sized("at.txt", "100 key a\n#", hosts::kInputFileLimit), s, error))
      << error;
  EXPECT_EQ(s.events.size(), 1u);
  fs::remove_all(dir);
}

// A file name with a newline or an escape sequence, and a bad line holding
// one, still give one line of plain text.
TEST(LoadScriptTest, OddNamesAndTextGiveOnePlainLine) {
  // The name holds a newline, an escape sequence and a backslash, each of which has to come out
  // escaped in the message.
  const std::string path = ::testing::TempDir() + "/odd\nname\x1B[2J\\.txt";
  {
    // The braces close the stream, and so write the file, before LoadScript opens it.
    std::ofstream out(path, std::ios::binary);
    out << "100 key a\n200 jump\x1B]0;title\x07\n";
  }
  Script s;
  std::string error;
  EXPECT_FALSE(hosts::LoadScript(path, s, error));
  // The temporary directory differs between computers, so the expected name goes through
  // Printable. The next check spells out the odd part by hand and does not rest on that function.
  EXPECT_EQ(error, hosts::Printable(path) + ":2: unknown action 'jump\\e]0;title\\x07'");
  EXPECT_NE(error.find("/odd\\nname\\e[2J\\\\.txt:2: "), std::string::npos) << error;
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and fail
  // the comparison with 0x20.
  for (char c : error) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << error;

  // The message for a file that cannot be opened takes another path than the parser's, and its
  // name must be escaped there as well.
  EXPECT_FALSE(hosts::LoadScript(path + "\r.missing", s, error));
  EXPECT_EQ(error, "cannot read script " + hosts::Printable(path) +
                       "\\r.missing: No such file or directory");
  std::remove(path.c_str());
}

}  // namespace
