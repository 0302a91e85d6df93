// The program around a game: how it ends becomes the exit code and the trace's
// last line, the options reach the machine, and a run is the same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "app_test_support.h"
#include "game/main_sequence.h"
#include "platform/attached_machine.h"
#include "platform/pc.h"
#include "runtime/files.h"
#include "texts/language.h"

namespace {

using rotorflug::testing::FreshDir;
using rotorflug::testing::ReadFile;
using rotorflug::testing::RunProgram;
using rotorflug::testing::WriteFile;

// Splits text at newlines. A final newline adds no empty line, so "a\nb\n" gives two entries,
// while an unfinished last line is kept. The exact line counts asked for below rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // When no newline was left, this moves past the end of the text and ends the loop.
    start = end + 1;
  }
  return lines;
}

// Joins the two halves of the BIOS tick counter, low word at 40:6C and high word at 40:6E. A low
// word of 80 and a high word of 1 give 65616.
std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(pc::PeekWord(0x40, 0x6C) | pc::PeekWord(0x40, 0x6E) << 16);
}

// Waits the way a menu does: polling the tick count, forever.
void WaitForever() {
  // There is no way out of this loop, so the machine has to end the run from within one of these
  // reads.
  for (;;) TickCount();
}

TEST(RunTest, TheGameEndsTheRunWithItsExitCodeAndTheTraceEndsWithIt) {
  std::string dir = FreshDir("exit");
  struct Case {
    std::function<void()> game;
    int code;
  };
  // Covers a halt with a code, a halt after console output and a plain return. The console line
  // must not turn up on stderr, which is expected empty in all three.
  const Case cases[] = {
      {[] { pc::Halt(7); }, 7},
      {[] {
         pc::ConsoleWrite("Fehlerhafte Kalibrierung!\r\n");
         pc::Halt(0);
       },
       0},
      {[] {}, 0},  // a program that simply returns ends with 0
  };
  for (const Case& c : cases) {
    // The cases reuse one trace file and each expects two lines, so a run has to replace the old
    // trace rather than add to it.
    auto r = RunProgram({"--headless", "--trace", dir + "/t.jsonl"}, [&] {
      // The game passes just the members of the event; the braces and the time "t" are added on
      // the way to the file.
      pc::Trace("\"event\":\"screen\",\"name\":\"startup\",\"level\":1,\"lives\":5,\"score\":0");
      TickCount();
      c.game();
    });
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = Lines(ReadFile(dir + "/t.jsonl"));
    // Fatal, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "{\"t\":0.000,\"event\":\"screen\",\"name\":\"startup\",\"level\":1,\"lives\":5,"
              "\"score\":0}");
    EXPECT_EQ(lines[1], "{\"t\":0.000,\"event\":\"exit\",\"code\":" + std::to_string(c.code) + "}");
  }
}

TEST(RunTest, ConsoleOutputReachesStandardOutputAsUtf8) {
  auto r = RunProgram({"--headless"}, [] {
    // The game writes the PC's own character codes, where 0x99 is Ö, and ends lines with CR LF;
    // stdout gets UTF-8 and a bare newline. The literal is split so that the f of "ffnen" is not
    // read as part of the hex escape.
    pc::ConsoleWrite(
        "Fehler beim \x99"
        "ffnen von Leveldatei 3 aufgetreten!\r\n");
    pc::Halt(0);
  });
  EXPECT_EQ(r.out, "Fehler beim Öffnen von Leveldatei 3 aufgetreten!\n");
}

TEST(RunTest, TheTimeLimitStopsTheRunWithExitCode124) {
  std::string dir = FreshDir("limit");
  auto r =
      RunProgram({"--headless", "--max-time", "2.5", "--trace", dir + "/t.jsonl"}, WaitForever);
  EXPECT_EQ(r.code, 124);
  EXPECT_EQ(r.err, "rotorflug: stopped at the time limit of 2.5 s\n");
  std::vector<std::string> lines = Lines(ReadFile(dir + "/t.jsonl"));
  // The waiting game traces nothing, so the exit event stands alone.
  ASSERT_EQ(lines.size(), 1u);
  // Trace times are in milliseconds, so 2.5 s shows as 2500. The fraction is left open, since the
  // run stops at a poll and not necessarily at the exact limit.
  EXPECT_EQ(lines[0].rfind("{\"t\":2500.", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(",\"event\":\"exit\",\"code\":124}"), std::string::npos) << lines[0];
}

// What the options make of the machine the game runs on.
TEST(RunTest, OptionsShapeTheMachine) {
  std::string dir = FreshDir("machine");
  // Without --data-dir the game is told the real path of the running executable, here this test's
  // own, with links resolved.
  std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  std::string exeName = std::filesystem::path(exe).filename().string();
  struct Case {
    std::vector<std::string> args;
    std::string programPath;
    platform::MouseDriverKind mouse;
    bool joystick;
    platform::Nanos maxTime;
  };
  // --data-dir changes the directory of the program path and keeps the file name. The third case
  // ends the directory with a slash, which must not be doubled in the result. A headless run
  // without --max-time gets the default limit.
  const Case cases[] = {
      {{"--headless"},
       exe,
       platform::MouseDriverKind::kComplete,
       true,
       app::kDefaultHeadlessMaxTime},
      {{"--headless", "--data-dir", dir, "--no-mouse", "--max-time", "60"},
       dir + "/" + exeName,
       platform::MouseDriverKind::kAbsent,
       true,
       60 * platform::kSecond},
      {{"--headless", "--data-dir", dir + "/", "--no-joystick"},
       dir + "/" + exeName,
       platform::MouseDriverKind::kComplete,
       false,
       app::kDefaultHeadlessMaxTime},
  };
  for (const Case& c : cases) {
    platform::MachineConfig seen;
    // The configuration is copied out while the game is running, when a machine is attached, and
    // compared afterwards.
    auto r = RunProgram(c.args, [&] { seen = pc::AttachedMachine().config(); });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(seen.programPath, c.programPath);
    EXPECT_EQ(seen.mouse, c.mouse);
    EXPECT_EQ(seen.joystick, c.joystick);
    EXPECT_EQ(seen.maxTime, c.maxTime);
  }
}

// A small program that draws, beeps, waits and answers keys and the mouse.
void DemoGame() {
  pc::Registers r;
  // BIOS video mode 13h: 320 by 200 pixels, one byte each, at segment A000.
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  // Mouse function 0 resets the driver before its position is read in the loop.
  r.ax = 0x0000;
  pc::Intr(0x33, r);
  pc::Trace("\"event\":\"screen\",\"name\":\"demo\",\"level\":1,\"lives\":5,\"score\":0");
  // Prepares timer channel 2, the speaker's, for a square wave whose divisor arrives low byte
  // first; the two writes to port 42h below depend on that order.
  pc::OutByte(0x43, 0xB6);
  std::uint8_t colour = 1;
  for (int frame = 0;; ++frame) {
    // Bit 3 of the status port is set during vertical retrace. Waiting for it here and for its end
    // after drawing gives one pass of the loop per screen refresh.
    while ((pc::InByte(0x3DA) & 8) == 0) {
    }
    // One row is drawn per frame, starting again at the top after 200. The largest offset, 199 *
    // 320 + 319 = 63999, fits in 16 bits.
    int y = frame % 200;
    for (int x = 0; x < 320; ++x) {
      pc::PokeByte(0xA000, static_cast<std::uint16_t>(y * 320 + x), colour);
    }
    while ((pc::InByte(0x3DA) & 8) != 0) {
    }
    // Head and tail of the BIOS keyboard buffer; when they are equal the buffer is empty. At most
    // one key is taken per frame.
    std::uint16_t head = pc::PeekWord(0x40, 0x1A);
    if (head != pc::PeekWord(0x40, 0x1C)) {
      std::uint8_t ch = pc::PeekByte(0x40, head);
      // Removes the key by moving the head one two-byte entry on. The ring covers 1Eh to 3Dh, so a
      // head of 3Ch wraps to 1Eh.
      pc::PokeWord(0x40, 0x1A, static_cast<std::uint16_t>(head + 2 == 0x3E ? 0x1E : head + 2));
      pc::Trace("\"event\":\"key\",\"char\":" + std::to_string(ch));
      // Comes after the trace, so Esc is counted among the keys before it ends the run with code
      // 3.
      if (ch == 0x1B) pc::Halt(3);
      colour = ch;
      // The timer's clock divided by the wanted pitch. For 'a' (97) the pitch is 588 Hz and the
      // divisor 2029, or 07EDh, sent as EDh and then 07h.
      std::uint16_t divisor = static_cast<std::uint16_t>(1193180 / (200 + 4 * ch));
      pc::OutByte(0x42, static_cast<std::uint8_t>(divisor));
      pc::OutByte(0x42, static_cast<std::uint8_t>(divisor >> 8));
      // Bits 0 and 1 connect the timer to the speaker; the port's other bits are kept.
      pc::OutByte(0x61, static_cast<std::uint8_t>(pc::InByte(0x61) | 3));
    }
    r.ax = 0x0003;
    pc::Intr(0x33, r);
    // The left button silences the speaker by clearing the same two bits.
    if (r.bx & 1) pc::OutByte(0x61, static_cast<std::uint8_t>(pc::InByte(0x61) & ~3));
    // Feeds the mouse's column into the colour, modulo 256, so a difference in mouse input would
    // also show in the screenshots.
    colour = static_cast<std::uint8_t>(colour + r.cx / 8);
    if (frame % 10 == 0) pc::Trace("\"event\":\"frame\",\"n\":" + std::to_string(frame));
  }
}

TEST(RunTest, TheSameScriptGivesTheSameRunByteForByte) {
  const char* script =
      "# a short demo\n"
      "200 key a\n"
      "+300ms type xyz\n"
      "1s mouse-move 40 0\n"
      "1.2s click\n"
      "1300 screenshot {dir}/late.png\n"
      "1.6s key Esc\n";
  // The two runs differ just in their directory, so no path may find its way into the files
  // compared.
  std::vector<std::string> dirs = {FreshDir("same1"), FreshDir("same2")};
  for (const std::string& dir : dirs) {
    std::string text = script;
    text.replace(text.find("{dir}"), 5, dir);
    WriteFile(dir + "/in.txt", text);
    // Screenshots are asked for both ways: the early one by option at 300 ms, the late one by the
    // script at 1300 ms.
    auto r = RunProgram({"--headless", "--script", dir + "/in.txt", "--trace", dir + "/t.jsonl",
                         "--wav", dir + "/s.wav", "--screenshot", "300:" + dir + "/early.png"},
                        DemoGame);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "");
  }
  for (const char* file : {"t.jsonl", "s.wav", "early.png", "late.png"}) {
    std::string a = ReadFile(dirs[0] + "/" + file);
    // Two empty files would be equal, so equality alone would prove nothing.
    EXPECT_FALSE(a.empty()) << file;
    EXPECT_EQ(a, ReadFile(dirs[1] + "/" + file)) << file;
  }
  // Shows that the picture changed between the two times, so the equal files are not merely of an
  // idle screen.
  EXPECT_NE(ReadFile(dirs[0] + "/early.png"), ReadFile(dirs[0] + "/late.png"));
  std::vector<std::string> lines = Lines(ReadFile(dirs[0] + "/t.jsonl"));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("\"event\":\"exit\",\"code\":3}"), std::string::npos);
  int keys = 0;
  for (const std::string& l : lines) keys += l.find("\"event\":\"key\"") != std::string::npos;
  // The a, the three typed letters x, y and z, and Esc.
  EXPECT_EQ(keys, 5);
}

}  // namespace

TEST(RunTest, WithoutADisplayTheWindowedGameSaysSoAndDoesNotStart) {
  // SDL_VIDEODRIVER goes too, since it could name a driver that needs no display.
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(var);
  bool started = false;
  auto r = RunProgram({}, [&] { started = true; });
  EXPECT_EQ(r.code, app::kExitUsage);
  EXPECT_FALSE(started);
  EXPECT_NE(r.err.find("no display available"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos);
  // The reason and the hint at --headless share a single line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(RunTest, ARecordedRunReplaysToTheSameInput) {
  std::string dir = rotorflug::testing::FreshDir("record");
  // One of each kind of input, among them a character outside ASCII and a fraction. The last comes
  // at 3.3 s, well before the game stops, so it is delivered and recorded.
  WriteFile(dir + "/in.txt",
            "100 key a\n+1.5s type Xö\n2500 mouse-move 7 -3\n2600 click\n3000 joy-axis -0.3\n"
            "3100 joy-down 2\n3200 key F5\n3300 key Up\n");
  // The most input the machine held at once: once written, it keeps none,
  // so that a long game's recording costs no memory.
  std::size_t mostHeld = 0;
  auto game = [&] {
    // Polls the keyboard and the clock for 80 ticks (4.4 s), as a menu would.
    while (pc::PeekWord(0x40, 0x6C) < 80) {
      pc::PeekWord(0x40, 0x1A);
      mostHeld = std::max(mostHeld, pc::AttachedMachine().recordedInput().size());
    }
    pc::Halt(0);
  };
  auto first =
      RunProgram({"--headless", "--script", dir + "/in.txt", "--record", dir + "/rec.txt"}, game);
  ASSERT_EQ(first.code, 0) << first.err;
  // Plays the recording as a script and records that run too. If recording or replay lost or
  // shifted an input, the two recordings would differ.
  auto second =
      RunProgram({"--headless", "--script", dir + "/rec.txt", "--record", dir + "/rec2.txt"}, game);
  ASSERT_EQ(second.code, 0) << second.err;
  std::string a = ReadFile(dir + "/rec.txt"), b = ReadFile(dir + "/rec2.txt");
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("key a"), std::string::npos) << a;
  // Typed text is recorded as single keys; the two bytes are ö in UTF-8.
  EXPECT_NE(a.find("key \xC3\xB6"), std::string::npos) << a;
  EXPECT_NE(a.find("mouse-move 7 -3"), std::string::npos);
  // Seventeen significant digits are enough to read back exactly the same double, so the axis does
  // not drift from one recording to the next.
  EXPECT_NE(a.find("joy-axis -0.29999999999999999"), std::string::npos) << a;
  EXPECT_NE(a.find("key F5"), std::string::npos);
  EXPECT_LE(mostHeld, 2u);
}

// What the game reports reaches the run's own lines by the game's trace,
// whatever language the game writes its console lines in.
TEST(RunTest, WhatTheGameReportsReachesTheRunsLinesInEveryLanguage) {
  const std::string dir = FreshDir("reports");
  const std::string levels = dir + "/levels", failed = dir + "/a directory";
  std::filesystem::create_directories(levels);
  std::filesystem::create_directories(failed);
  // Lays out the six level files for one case. Each is removed first, so that a lev3.lev from the
  // case before is gone when third is -1. 176 bytes is the length that passes as whole; 175 is one
  // too few.
  auto writeLevels = [&](long third) {
    for (int n = 1; n <= 6; ++n) {
      const std::string path = levels + "/lev" + std::to_string(n) + ".lev";
      std::filesystem::remove(path);
      if (n != 3 || third >= 0) WriteFile(path, std::string(n == 3 ? third : 176, '\0'));
    }
  };
  struct Case {
    const char* what;
    long third;  // lev3.lev's length; -1: none
    std::function<void()> game;
    std::string de, en;  // the game's console line
    std::string err;     // the run's
    std::string event;   // in the trace
  };
  // The console line follows the language, while the run's own line and the event are expected
  // unchanged in both. The short file adds no line of the run's own. "Runtime error 005 at " is
  // just a beginning, and the rest of that line is not compared.
  const Case cases[] = {
      {"a level file missing", -1, [] { RunGame(); },
       "Fehler beim \u00d6ffnen von Leveldatei 3 aufgetreten!\n", "Error opening level file 3!\n",
       "rotorflug: no complete set of level files (lev1.lev to lev6.lev) in " + levels +
           " (--data-dir)\n",
       "\"event\":\"levelFile\",\"level\":3,\"fault\":\"open\""},
      {"a level file too short", 175, [] { RunGame(); }, "Fehlerhafte Leveldatei 3!\n",
       "Bad level file 3!\n", "", "\"event\":\"levelFile\",\"level\":3,\"fault\":\"bad\""},
      {"a runtime error", 176,
       [&] {
         // A directory cannot be opened as a file, so this ends in runtime error 5, and the run's
         // line names the path that failed.
         FileVar f;
         BindFile(f, failed);
         OpenFile(f);
         CheckIo();
       },
       "Runtime error 005 at ", "Runtime error 005 at ",
       "rotorflug: " + failed + ": Is a directory (the high-score table is kept as it was)\n",
       "\"event\":\"runtimeError\",\"code\":5"},
  };
  for (texts::Language l : {texts::Language::kGerman, texts::Language::kEnglish}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(texts::CodeOf(l)) + ": " + c.what);
      writeLevels(c.third);
      auto r = RunProgram({"--headless", "--language", std::string(texts::CodeOf(l)), "--data-dir",
                           levels, "--trace", dir + "/t.jsonl"},
                          c.game);
      EXPECT_EQ(r.out.rfind(l == texts::Language::kGerman ? c.de : c.en, 0), 0u) << r.out;
      EXPECT_EQ(r.err, c.err);
      EXPECT_NE(ReadFile(dir + "/t.jsonl").find(c.event), std::string::npos);
    }
  }
  // The language is shared by the whole process; later tests should find the default again.
  texts::SetLanguage(texts::kDefaultLanguage);
}

// The game's language: a recording's own, else --language, else a window's
// settings file, else German; a recording made in English says so.
TEST(RunTest, TheGameRunsInTheLanguageChosenAndARecordingKeepsIt) {
  const std::string dir = FreshDir("language");
  const std::string config = dir + "/config";
  std::filesystem::create_directories(config + "/rotorflug");
  // Asks for English so that the first case means something: a headless run that read this file
  // would not come out German.
  WriteFile(config + "/rotorflug/rotorflug.conf", "[game]\nlanguage = en\n");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied, because the text getenv points to may not survive the setenv below.
  const std::string kept = oldConfig ? oldConfig : "";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  texts::Language seen = texts::Language::kGerman;
  auto game = [&] {
    seen = texts::CurrentLanguage();
    pc::Halt(0);
  };
  const std::string rec = dir + "/en.rec";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    texts::Language language;
  };
  // The order matters: the second case writes the recording that the third one plays.
  const Case cases[] = {
      {"none chosen; a headless run reads no settings file",
       {"--headless"},
       texts::Language::kGerman},
      {"--language en, recorded",
       {"--headless", "--language", "en", "--record", rec},
       texts::Language::kEnglish},
      {"the recording's own before --language",
       {"--headless", "--language", "de", "--script", rec},
       texts::Language::kEnglish},
      {"--language de", {"--headless", "--language", "de"}, texts::Language::kGerman},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the other language, so the expected one can be seen only if the run itself set
    // it.
    texts::SetLanguage(c.language == texts::Language::kGerman ? texts::Language::kEnglish
                                                              : texts::Language::kGerman);
    auto r = RunProgram(c.args, game);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(seen, c.language);
  }
  EXPECT_NE(ReadFile(rec).find("\n#: language en\n"), std::string::npos);
  texts::SetLanguage(texts::kDefaultLanguage);
  // Puts the variable back as it was; one that was unset is removed again, not left empty.
  if (oldConfig) {
    ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}
