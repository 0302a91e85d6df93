// The desktop host as a player meets it: the real program in a window on a
// virtual X display of the test's own, watched and driven through X.
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/x_display.h"
#include "hosts/common/script_writer.h"
#include "hosts/common/trace_reader.h"
#include "hosts/desktop/picture_rect.h"
#include "hosts/desktop/sharp_scale.h"
#include "platform/clock.h"
#include "screens/highscore.h"

namespace rotorflug::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A window's trace taken apart: its pause and resume lines (the event and its
// virtual time), and the rest, which is the game's own.
struct PausesAndGame {
  std::vector<std::pair<std::string, platform::Nanos>> pauses;
  std::string game;
};

PausesAndGame SplitPauses(const std::string& trace) {
  PausesAndGame parts;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const hosts::TraceLine l{line};
    bool pause = false;
    for (const char* event : {"pause", "resume"}) {
      if (!l.Is(event)) continue;
      parts.pauses.emplace_back(event, static_cast<platform::Nanos>(l.Time() * 1e6 + 0.5));
      pause = true;
    }
    if (!pause) parts.game += line + "\n";
  }
  return parts;
}

// Picks the joystick at the prompt and calibrates it; the title screen then
// fades in and waits for a button, still, from about 3.3 s on.
constexpr const char* kToTitle =
    "500 joy-down 1\n600 joy-up 1\n"
    "1000 joy-axis -1\n1300 joy-axis 1\n1600 joy-axis 0\n"
    "1800 joy-down 1\n1900 joy-up 1\n";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
    if (!bin) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
    program_ = std::string(bin) + "/rotorflug";
    std::string why;
    if (!x_.Start(why)) GTEST_SKIP() << "no virtual display: " << why;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Of this process alone: other builds may run the same tests at the same time.
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("desktop_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // The settings file of this test alone, never the player's.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (dir_ / "pictures").c_str(), 1);
    // Six empty levels of 200 rows: nearly two minutes of flying each.
    for (int n = 1; n <= 6; ++n) {
      WriteText((dir_ / "data" / ("lev" + std::to_string(n) + ".lev")).string(),
                std::string(16 * 200, '\0'));
    }
  }

  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes title.txt (kToTitle) and returns the picture the headless host
  // shows with it at 5 s: the title, waiting; empty when it could not.
  std::vector<std::uint32_t> HeadlessTitle();

  std::unique_ptr<Child> Run(const std::vector<std::string>& args, const std::string& name,
                             int cpu = -1) {
    std::vector<std::string> all = {"--data-dir", Path("data")};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Child>(program_, all, x_.name(), Path(name), "dummy", cpu);
  }

  // Waits until the trace at `path` has reached the screen `name`.
  bool AwaitScreen(Child& child, const std::string& path, const std::string& name,
                   std::chrono::milliseconds limit) {
    const std::string line = "\"event\":\"screen\",\"name\":\"" + name + "\"";
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (ReadText(path).find(line) != std::string::npos) return true;
      if (child.Wait(0ms)) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The game's window once it is shown, or nothing within `limit`.
  std::optional<Window> AwaitWindow(Child& child, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (auto w = x_.FindWindow("Rotorflug")) return w;
      if (child.Wait(0ms)) return {};
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  std::string program_;
  fs::path dir_;
  VirtualDisplay x_;
};

// A PNG screenshot of the headless host as 0xRRGGBB pixels.
std::vector<std::uint32_t> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint32_t> pixels(image.width * image.height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] =
        std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return pixels;
}

// How many pixels of the window differ from the picture placed at (left, top)
// with black all around it; all of them when the window could not be read
// (a capture of a window not yet shown is empty).
// Only the window's rows [fromRow, toRow) when given.
int Differences(const std::vector<std::uint32_t>& window, int width, int height,
                const std::vector<std::uint32_t>& picture, int left, int top, int fromRow = 0,
                int toRow = -1) {
  if (window.size() != static_cast<std::size_t>(width) * height || picture.size() != 320u * 200u) {
    return width * height + 1;
  }
  int differ = 0;
  for (int y = fromRow; y < (toRow < 0 ? height : toRow); ++y) {
    for (int x = 0; x < width; ++x) {
      int px = x - left, py = y - top;
      bool inside = px >= 0 && px < 320 && py >= 0 && py < 200;
      std::uint32_t want = inside ? picture[static_cast<std::size_t>(py) * 320 + px] : 0;
      if (window[static_cast<std::size_t>(y) * width + x] != want) ++differ;
    }
  }
  return differ;
}

std::vector<std::uint32_t> DesktopTest::HeadlessTitle() {
  WriteText(Path("title.txt"), kToTitle);
  auto headless = Run({"--headless", "--script", Path("title.txt"), "--max-time", "6",
                       "--screenshot", "5000:" + Path("title.png")},
                      "headless");
  EXPECT_EQ(headless->Wait(60s), 124) << ReadText(headless->errPath());
  return ReadPng(Path("title.png"));
}

// The window shows, pixel for pixel, what the headless host's screenshot shows
// at the same virtual time; closing it ends the program at once with code 0,
// even while the game waits for a button. It is the only window ever shown.
TEST_F(DesktopTest, WindowShowsTheHeadlessPictureAndClosingItEndsTheProgram) {
  std::vector<std::uint32_t> want = HeadlessTitle();
  ASSERT_EQ(want.size(), 320u * 200u);

  x_.WatchWindows();
  auto game = Run({"--integer-scale", "--scale", "1", "--script", Path("title.txt")}, "desktop");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  int differ = -1, width = 0, height = 0;
  auto end = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint32_t> shown = x_.Capture(*w, width, height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    differ = Differences(shown, width, height, want, 0, 20);
    if (differ == 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(differ, 0) << "pixels of the window unlike the headless screenshot"
                       << (differ != 0 ? "; the program:\n" + game->Backtrace() : "");

  x_.Close(*w);
  std::optional<int> ended = game->Wait(20s);
  EXPECT_EQ(ended, std::optional<int>(0))
      << ReadText(game->errPath()) << (ended ? "" : "it still runs:\n" + game->Backtrace());
  // The window appeared once, as it stayed: none came and went before it.
  EXPECT_EQ(x_.WindowsMapped(), 1);
}

// The X server may answer a request about a window that is already gone long
// after it was made, even while SDL closes its connections. Such an answer
// never turns the program's end into Xlib's "X Error" and exit code 1: here
// the window is destroyed behind the program's back (by another program, or
// a crashed window manager), so every request of its shutdown about the
// window fails. The program ends as if the window had been closed, also
// when that happens while the game is paused for the lost focus.
TEST_F(DesktopTest, AWindowDestroyedFromOutsideEndsTheGameWithZero) {
  WriteText(Path("title.txt"), kToTitle);
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    auto game = Run({"--script", Path("title.txt")}, paused ? "paused" : "running");
    std::optional<Window> w = AwaitWindow(*game, 30s);
    ASSERT_TRUE(w) << ReadText(game->errPath());
    std::this_thread::sleep_for(500ms);
    if (paused) x_.Focus(*w);
    std::this_thread::sleep_for(200ms);
    x_.Destroy(*w);
    std::optional<int> ended = game->Wait(20s);
    EXPECT_EQ(ended, std::optional<int>(0))
        << ReadText(game->errPath()) << (ended ? "" : "it still runs:\n" + game->Backtrace());
    EXPECT_EQ(ReadText(game->errPath()).find("X Error"), std::string::npos)
        << ReadText(game->errPath());
  }
}

// A process that keeps the first processor busy for as long as it lives; the
// game is put on the same one, as on a loaded machine.
class BusyCore {
 public:
  static constexpr int kCpu = 0;
  BusyCore() {
    pid_ = fork();
    if (pid_ == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(kCpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      alarm(300);  // never outlives a test that ended early
      for (;;) {
      }
    }
  }
  BusyCore(const BusyCore&) = delete;
  BusyCore& operator=(const BusyCore&) = delete;
  ~BusyCore() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Closing the window ends the program with 0 also when it is done quickly,
// again and again, while another process keeps the game's processor busy: the
// X server then answers late, and SDL's own messages cross the window's end.
TEST_F(DesktopTest, QuickClosesUnderLoadEndWithZero) {
  WriteText(Path("title.txt"), kToTitle);
  BusyCore busy;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto game = Run({"--script", Path("title.txt")}, "desktop", BusyCore::kCpu);
    std::optional<Window> w = AwaitWindow(*game, 30s);
    ASSERT_TRUE(w) << ReadText(game->errPath());
    // Closed at once, or after the title has started fading in.
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100 * round));
    x_.Close(*w);
    ASSERT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  }
}

// At any other size the window shows the picture scaled sharply (whole
// blocks of each pixel, blends only where two meet), the largest 4:3 in its
// middle, black around it.
TEST_F(DesktopTest, WindowScalesThePictureSharplyAtAnySize) {
  const std::vector<std::uint32_t> title = HeadlessTitle();
  ASSERT_EQ(title.size(), 320u * 200u);
  const fs::path config = dir_ / "config" / "rotorflug" / "rotorflug.conf";
  fs::create_directories(config.parent_path());
  struct Case {
    const char* what;
    int w, h;
  } cases[] = {
      {"the start size: 3 x 3.6", 960, 720},
      {"wide and odd: borders left and right", 1001, 700},
      {"just bigger than the picture", 321, 241},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(config.string(), "[window]\nwidth = " + std::to_string(c.w) +
                                   "\nheight = " + std::to_string(c.h) + "\n");
    const desktop::Rect place = desktop::PictureRect(c.w, c.h, false);
    desktop::SharpScaler scaler;
    scaler.SetSize(320, 200, place.w, place.h);
    std::vector<std::uint32_t> want(static_cast<std::size_t>(c.w) * c.h, 0);
    scaler.Scale(title.data(), {0, 0, place.w, place.h},
                 want.data() + static_cast<std::ptrdiff_t>(place.y) * c.w + place.x, c.w);

    auto game = Run({"--script", Path("title.txt")}, "desktop");
    std::optional<Window> w = AwaitWindow(*game, 30s);
    ASSERT_TRUE(w) << ReadText(game->errPath());
    int differ = -1, width = 0, height = 0;
    auto end = std::chrono::steady_clock::now() + 40s;
    while (differ != 0 && std::chrono::steady_clock::now() < end) {
      const std::vector<std::uint32_t> shown = x_.Capture(*w, width, height);
      ASSERT_EQ(width, c.w);
      ASSERT_EQ(height, c.h);
      differ = 0;
      for (std::size_t i = 0; i < want.size(); ++i) differ += shown[i] != (want[i] & 0xFFFFFF);
      if (differ != 0) std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(differ, 0) << "pixels of the window unlike the sharp scale of the picture";
    x_.Close(*w);
    EXPECT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  }
}

// The input of a game played in the window, keys of the keyboard among it,
// recorded as the PC received it, replays headless to the same trace, also
// across a pause while the window had no focus.
TEST_F(DesktopTest, RecordedGameReplaysHeadlessToTheSameTrace) {
  WriteText(Path("game.txt"), std::string(kToTitle) +
                                  "6000 joy-down 1\n6100 joy-up 1\n"  // the level starts at 6.9 s
                                  "14000 key Esc\n"                   // gives up
                                  "15500 key Enter\n"                 // leaves the result
                                  "17500 key Esc\n");                 // EXIT in the menu
  auto game = Run(
      {"--script", Path("game.txt"), "--record", Path("rec.txt"), "--trace", Path("desktop.jsonl")},
      "desktop");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  bool typed = x_.CanType();
  if (typed) {
    // Steering and firing with the keys in place of a joystick, and a letter.
    x_.Focus(*w);
    std::this_thread::sleep_for(8500ms);
    x_.Key(XK_Right, true);
    std::this_thread::sleep_for(400ms);
    x_.Key(XK_Right, false);
    x_.Key(XK_Control_L, true);
    std::this_thread::sleep_for(150ms);
    x_.Key(XK_Control_L, false);
    x_.Key(XK_Left, true);
    std::this_thread::sleep_for(600ms);
    x_.Key(XK_Left, false);
    x_.Key(XK_a, true);
    x_.Key(XK_a, false);
  } else {
    x_.Focus(*w);
    std::this_thread::sleep_for(10s);
  }
  // The player looks away for a while in play: the game stands still.
  x_.Unfocus();
  std::this_thread::sleep_for(1500ms);
  x_.Focus(*w);
  ASSERT_EQ(game->Wait(60s), std::optional<int>(0)) << ReadText(game->errPath());

  auto replay =
      Run({"--headless", "--script", Path("rec.txt"), "--trace", Path("replay.jsonl")}, "replay");
  ASSERT_EQ(replay->Wait(60s), std::optional<int>(0)) << ReadText(replay->errPath());
  // The window's trace says when the game stood still, at one virtual
  // moment; but for that it is the replay's.
  PausesAndGame window = SplitPauses(ReadText(Path("desktop.jsonl")));
  const std::string& played = window.game;
  ASSERT_EQ(window.pauses.size(), 2u);
  EXPECT_EQ(window.pauses[0].second, window.pauses[1].second)
      << "virtual time passed while the game was paused";
  EXPECT_NE(played.find("\"name\":\"exit\""), std::string::npos);
  std::istringstream a(played), b(ReadText(Path("replay.jsonl")));
  std::string lineA, lineB;
  int line = 0;
  while (true) {
    bool moreA = static_cast<bool>(std::getline(a, lineA));
    bool moreB = static_cast<bool>(std::getline(b, lineB));
    ++line;
    if (!moreA && !moreB) break;
    ASSERT_EQ(lineA, lineB) << "trace line " << line << " of the replay differs; recording:\n"
                            << ReadText(Path("rec.txt"));
  }

  std::string recording = ReadText(Path("rec.txt"));
  if (typed) {
    EXPECT_NE(recording.find(" joy-axis 1\n", recording.find("6100ms")), std::string::npos)
        << recording;
    EXPECT_NE(recording.find(" joy-axis -1\n", recording.find("6100ms")), std::string::npos)
        << recording;
    EXPECT_NE(recording.find(" joy-down 1\n", recording.find("6100ms")), std::string::npos)
        << recording;
    EXPECT_NE(recording.find(" key a\n"), std::string::npos) << recording;
    // The arrow keys are the stick, and never keys.
    EXPECT_EQ(recording.find("key Left"), std::string::npos) << recording;
    EXPECT_EQ(recording.find("key Right"), std::string::npos) << recording;
  }
}

// What the window shows against what the headless host shows: the picture
// must have lit pixels, and the window must show every pixel of it exactly,
// with black around it (a black window beside a mostly black screen fails).
struct Likeness {
  int lit = 0;         // lit pixels of the headless picture
  int unlike = 0;      // pixels of the window that differ
  bool noted = false;  // a paused window's foot differs: it says so
};

// The foot of a 320 x 240 window, where the window's own short notes
// ("Pause", a line of the game) go.
constexpr int kNoteFoot = 60;

// A window paused by the player's looking away says "Pause" at its foot,
// over the picture: the rest is compared, and the foot must differ.
Likeness Compare(const std::vector<std::uint32_t>& window, int width, int height,
                 const std::vector<std::uint32_t>& picture, bool paused) {
  Likeness l;
  for (std::uint32_t p : picture) l.lit += p != 0;
  const int top = (height - 200) / 2;
  if (!paused) {
    l.unlike = Differences(window, width, height, picture, 0, top);
    return l;
  }
  l.unlike = Differences(window, width, height, picture, 0, top, 0, height - kNoteFoot);
  l.noted = Differences(window, width, height, picture, 0, top, height - kNoteFoot) > 0;
  return l;
}

// Sound on (SDL's dummy sound card) or --mute.
class DesktopScreensTest : public DesktopTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--integer-scale", "--scale", "1"});
    if (!GetParam()) args.emplace_back("--mute");
    return args;
  }

  // One moment to look at the window: a still screen within [from, to] of
  // virtual time, or a moving one frozen by taking the focus away at `at`.
  struct Look {
    const char* screen;
    std::chrono::milliseconds at;
    platform::Nanos from = 0, to = 0;  // still: the headless pictures to compare with
    bool freeze = false;
    std::vector<std::uint32_t> shown{};
    int width = 0, height = 0;
    platform::Nanos pausedAt = -1;
  };

  // Plays `script` in the window, looking at it at each moment; then plays it
  // headless and compares each look with the headless pictures of its moment.
  void PlayAndCompare(const std::string& script, std::vector<Look> looks, bool closeAtEnd) {
    const std::string data = Path("data");
    std::string table = ReadText(data + "/l.dat");
    auto game = Run(Args({"--script", script, "--trace", Path("window.jsonl")}), "window");
    std::optional<Window> w = AwaitWindow(*game, 30s);
    ASSERT_TRUE(w) << ReadText(game->errPath());
    auto zero = std::chrono::steady_clock::now();
    x_.Focus(*w);
    std::chrono::milliseconds away{0};  // real time the game stood still
    for (Look& look : looks) {
      std::this_thread::sleep_until(zero + look.at + away);
      if (look.freeze) {
        auto from = std::chrono::steady_clock::now();
        x_.Unfocus();
        std::this_thread::sleep_for(900ms);  // SDL takes the focus change after 200 ms
        look.shown = x_.Capture(*w, look.width, look.height);
        x_.Focus(*w);  // SDL takes it after as long again: the pause lasts as long as this
        away += std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - from);
      } else {
        look.shown = x_.Capture(*w, look.width, look.height);
      }
    }
    if (closeAtEnd) x_.Close(*w);
    std::optional<int> ended = game->Wait(120s);
    ASSERT_EQ(ended, std::optional<int>(0))
        << ReadText(game->errPath()) << (ended ? "" : "it still runs:\n" + game->Backtrace());

    // The pauses, each beginning and ending at one virtual moment.
    const auto pauses = SplitPauses(ReadText(Path("window.jsonl"))).pauses;
    std::size_t next = 0;
    for (Look& look : looks) {
      if (!look.freeze) continue;
      ASSERT_LT(next + 1, pauses.size()) << "no pause for " << look.screen;
      EXPECT_EQ(pauses[next].first, "pause");
      EXPECT_EQ(pauses[next + 1].first, "resume");
      EXPECT_EQ(pauses[next].second, pauses[next + 1].second)
          << "virtual time passed while " << look.screen << " was paused";
      look.pausedAt = pauses[next].second;
      next += 2;
    }
    EXPECT_EQ(next, pauses.size()) << "pauses nobody asked for";

    // The headless pictures: a still screen's all through its span, a frozen
    // one's at the retraces around its pause.
    WriteText(data + "/l.dat", table);
    std::vector<std::string> args = {"--headless", "--script", script, "--max-time", "60"};
    std::vector<std::vector<std::string>> files(looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
      std::vector<platform::Nanos> times;
      if (looks[i].freeze) {
        std::int64_t frame = platform::FrameOfNextRetrace(looks[i].pausedAt);
        for (std::int64_t f = frame - 3; f <= frame + 2; ++f) {
          times.push_back(platform::RetraceStart(f));
        }
      } else {
        for (platform::Nanos t = looks[i].from; t <= looks[i].to; t += 50 * platform::kMillisecond)
          times.push_back(t);
      }
      for (platform::Nanos t : times) {
        files[i].push_back(Path(std::string(looks[i].screen) + "_" + std::to_string(t) + ".png"));
        args.insert(args.end(), {"--screenshot", hosts::FormatDecimal(t, platform::kMillisecond) +
                                                     ":" + files[i].back()});
      }
    }
    auto headless = Run(args, "headless");
    std::optional<int> code = headless->Wait(60s);
    ASSERT_TRUE(code == 0 || code == 124) << ReadText(headless->errPath());

    for (std::size_t i = 0; i < looks.size(); ++i) {
      const Look& look = looks[i];
      ASSERT_EQ(look.width, 320) << look.screen;
      ASSERT_EQ(look.height, 240) << look.screen;
      Likeness best{0, -1};
      for (const std::string& file : files[i]) {
        std::vector<std::uint32_t> picture = ReadPng(file);
        ASSERT_EQ(picture.size(), 320u * 200u) << file;
        Likeness l = Compare(look.shown, look.width, look.height, picture, look.freeze);
        if (l.lit > 0 && (best.unlike < 0 || l.unlike < best.unlike)) best = l;
      }
      EXPECT_EQ(best.unlike, 0) << look.screen << ": the window is unlike every headless picture "
                                << "of its moment (the nearest has " << best.lit << " lit pixels)";
      if (look.freeze) {
        EXPECT_TRUE(best.noted) << look.screen << ": no note of the pause";
      }
    }
  }
};

// Six empty levels but the first, whose seventh row is a wall of targets to
// shoot at; a table of five empty entries, so that a few points make it in.
void WriteTargetLevels(const fs::path& data) {
  std::string level(16 * 200, '\0');
  std::fill(level.begin() + 16 * 7, level.begin() + 16 * 8, '\x02');
  WriteText((data / "lev1.lev").string(), level);
  WriteText((data / "l.dat").string(), std::string(60, '\0'));
}

// The start-up prompt with no input at all: the program waits for ever.
TEST_P(DesktopScreensTest, StartUpPromptWithNoInputAtAll) {
  WriteText(Path("none.txt"), "");
  PlayAndCompare(Path("none.txt"),
                 {{"prompt", 1500ms, 200 * platform::kMillisecond, 2800 * platform::kMillisecond}},
                 true);
}

// The mouse chosen: the handling to choose.
TEST_P(DesktopScreensTest, HandlingChoiceOfTheMouse) {
  WriteText(Path("mouse.txt"), "1000 click\n");
  PlayAndCompare(
      Path("mouse.txt"),
      {{"handling", 2500ms, 1800 * platform::kMillisecond, 3400 * platform::kMillisecond}}, true);
}

// A whole game with the joystick: calibration, title, play, result, name
// entry, menu and the exit animation.
TEST_P(DesktopScreensTest, EveryScreenOfAJoystickGame) {
  WriteTargetLevels(dir_ / "data");
  WriteText(Path("joy.txt"),
            "3000 joy-down 1\n3100 joy-up 1\n"                      // the joystick
            "4500 joy-axis -1\n5500 joy-axis 1\n6500 joy-axis 0\n"  // calibrated
            "7500 joy-down 1\n7600 joy-up 1\n"                      // the title from 7.6 s
            "11000 joy-down 1\n11100 joy-up 1\n"                    // the level from 11.9 s
            "13000 joy-down 1\n13100 joy-up 1\n13400 joy-down 1\n13500 joy-up 1\n"
            "13800 joy-down 1\n13900 joy-up 1\n14200 joy-down 1\n14300 joy-up 1\n"
            "15000 key Esc\n"                             // gives up: the result from 15.8 s
            "18000 key Enter\n"                           // the table, with the name to type
            "19500 type \xC3\x96lfan\n21000 key Enter\n"  // the menu
            "24000 key Esc\n");                           // EXIT: the exit animation
  using platform::kMillisecond;
  PlayAndCompare(Path("joy.txt"),
                 {
                     {"calibration", 5000ms, 3300 * kMillisecond, 7400 * kMillisecond},
                     {"title_fade", 8100ms, 0, 0, true},
                     {"play", 13500ms, 0, 0, true},
                     {"result", 16900ms, 16000 * kMillisecond, 17900 * kMillisecond},
                     {"name_entry", 18800ms, 18100 * kMillisecond, 19400 * kMillisecond},
                     {"menu", 22500ms, 0, 0, true},
                     {"exit", 24700ms, 0, 0, true},
                 },
                 false);
}

// (Xlib's Bool hides ::testing::Bool.)
INSTANTIATE_TEST_SUITE_P(Sound, DesktopScreensTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("SoundOn") : std::string("Muted");
                         });

// What goes wrong around the window is one line each: no display (the
// program ends), no sound card (the game plays silently).
TEST_F(DesktopTest, NoDisplayOrNoSoundIsOneLine) {
  Child noDisplay(program_, {"--data-dir", Path("data")}, ":99999", Path("nodisplay"));
  ASSERT_EQ(noDisplay.Wait(30s), std::optional<int>(2));
  std::string err = ReadText(noDisplay.errPath());
  EXPECT_EQ(err.rfind("rotorflug: no display available", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  Child noSound(program_, {"--data-dir", Path("data")}, x_.name(), Path("nosound"),
                "no-such-sound-driver");
  std::optional<Window> w = AwaitWindow(noSound, 30s);
  ASSERT_TRUE(w) << ReadText(noSound.errPath());
  x_.Close(*w);
  ASSERT_EQ(noSound.Wait(30s), std::optional<int>(0));
  EXPECT_EQ(ReadText(noSound.errPath()),
            "rotorflug: no sound (Audio target 'no-such-sound-driver' "
            "not available); playing without\n");
  EXPECT_EQ(ReadText(noSound.outPath()), "");
}

// Waits until `text` is in the file at `path`; false after `limit`.
bool AwaitInFile(const std::string& path, const std::string& text,
                 std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (ReadText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A stop signal ends the windowed game as closing its window does, in play
// and while the game stands paused: the code is 128 + the signal, the trace
// ends on its exit line, the recording replays the game to the same end,
// exit line and code included, and no half-written file stays.
TEST_F(DesktopTest, AStopSignalEndsTheWindowedGameAsClosingItDoes) {
  WriteText(Path("play.txt"), std::string(kToTitle) + "6000 joy-down 1\n6100 joy-up 1\n");
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "in play");
    const std::string name = paused ? "paused" : "playing";
    const std::string trace = Path(name + ".jsonl"), record = Path(name + ".rec");
    auto game = Run({"--script", Path("play.txt"), "--record", record, "--trace", trace}, name);
    std::optional<Window> w = AwaitWindow(*game, 30s);
    ASSERT_TRUE(w) << ReadText(game->errPath());
    x_.Focus(*w);
    ASSERT_TRUE(AwaitInFile(trace, "\"frame\":30,", 40s)) << ReadText(game->errPath());
    if (paused) {
      x_.Unfocus();
      ASSERT_TRUE(AwaitInFile(trace, "\"event\":\"pause\"", 10s));
    }
    kill(game->pid(), SIGTERM);
    ASSERT_EQ(game->Wait(20s), std::optional<int>(128 + SIGTERM)) << ReadText(game->errPath());
    EXPECT_EQ(ReadText(game->errPath()), "");

    const std::string text = ReadText(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::string played = SplitPauses(text).game;
    const std::vector<hosts::TraceLine> lines = hosts::SplitTrace(played);
    ASSERT_GE(lines.size(), 2u);
    const hosts::TraceLine& exit = lines.back();
    EXPECT_TRUE(exit.Is("exit")) << exit.raw;
    EXPECT_EQ(exit.Int("code"), 143) << exit.raw;
    // Replayed headless, it ends where the signal ended it.
    auto replay = Run({"--headless", "--script", record, "--trace", Path(name + ".replay")},
                      name + "_replay");
    ASSERT_EQ(replay->Wait(60s), std::optional<int>(128 + SIGTERM)) << ReadText(replay->errPath());
    EXPECT_EQ(ReadText(Path(name + ".replay")), played);
    for (const auto& entry : fs::directory_iterator(dir_ / "data")) {
      EXPECT_NE(entry.path().filename().string().rfind("l.dat.new", 0), 0u) << entry.path();
    }
  }
}

// Whether a window of a card in text mode (black) shows a note at its foot
// (white text) and nothing else.
bool ShowsANoteOnBlack(const std::vector<std::uint32_t>& window, int width, int height) {
  if (window.size() != static_cast<std::size_t>(width) * height || height <= kNoteFoot) {
    return false;
  }
  int white = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = window[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
      if (y < height - kNoteFoot && p != 0) return false;
      white += p == 0xFFFFFF;
    }
  }
  return white > 0;
}

// A message of the game on its console, which a player who started it from
// the desktop never sees on a terminal: the window shows it before it
// closes (opened for it if the game had none), with the program's standard
// output and error closed. A level file missing ends the start-up in text
// mode; a failed calibration (the keys' stick never moved) goes back to it.
TEST_F(DesktopTest, TheGamesConsoleMessagesAreShownInTheWindowBeforeItCloses) {
  struct Case {
    const char* what;
    const char* script;
    bool levelMissing;
  } cases[] = {
      {"a level file missing", "", true},
      {"the calibration failed", "500 joy-down 1\n600 joy-up 1\n1000 joy-down 1\n1100 joy-up 1\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.levelMissing) fs::remove(dir_ / "data" / "lev4.lev");
    WriteText(Path("messages.txt"), c.script);
    std::vector<std::string> args = {"--data-dir", Path("data"), "--integer-scale",   "--scale",
                                     "1",          "--script",   Path("messages.txt")};
    Child game(program_, args, x_.name(), Path("messages"), "dummy", -1, true);
    std::optional<Window> w = AwaitWindow(game, 30s);
    ASSERT_TRUE(w) << "no window";
    bool noted = false;
    auto end = std::chrono::steady_clock::now() + 20s;
    while (!noted && std::chrono::steady_clock::now() < end && !game.Wait(0ms)) {
      int width = 0, height = 0;
      std::vector<std::uint32_t> shown = x_.Capture(*w, width, height);
      noted = ShowsANoteOnBlack(shown, width, height);
      if (!noted) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(noted) << "the message never showed in the window";
    // It stays until it has been read, then the program ends as the game does.
    EXPECT_EQ(game.Wait(30s), std::optional<int>(0));
    fs::copy_file(dir_ / "data" / "lev1.lev", dir_ / "data" / "lev4.lev",
                  fs::copy_options::overwrite_existing);
  }
}

// F12 saves the picture while the autopilot plays too, into the picture
// folder of the desktop's user-dirs.dirs.
TEST_F(DesktopTest, F12SavesThePictureUnderTheAutopilot) {
  if (!x_.CanType()) GTEST_SKIP() << "no XTest extension";
  unsetenv("XDG_PICTURES_DIR");
  fs::create_directories(dir_ / "config");
  WriteText((dir_ / "config" / "user-dirs.dirs").string(),
            "XDG_PICTURES_DIR=\"" + (dir_ / "Bilder").string() + "\"\n");
  auto game = Run({"--autopilot", "--integer-scale", "--scale", "1", "--max-time", "60"}, "pilot");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  x_.Focus(*w);
  std::this_thread::sleep_for(300ms);
  const fs::path pictures = dir_ / "Bilder" / "rotorflug";
  for (int i = 0; i < 50 && (!fs::exists(pictures) || fs::is_empty(pictures)); ++i) {
    x_.Key(XK_F12, true);
    x_.Key(XK_F12, false);
    std::this_thread::sleep_for(200ms);
  }
  x_.Close(*w);
  EXPECT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  ASSERT_TRUE(fs::exists(pictures)) << ReadText(game->errPath());
  EXPECT_FALSE(fs::is_empty(pictures));
}

// The window's icon is the helicopter of the desktop's icons.
TEST_F(DesktopTest, TheWindowHasTheHelicoptersIcon) {
  WriteText(Path("none.txt"), "");
  auto game = Run({"--script", Path("none.txt")}, "icon");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  std::vector<unsigned long> icon = x_.Icon(*w);
  x_.Close(*w);
  EXPECT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  ASSERT_EQ(icon.size(), 2u + 64u * 64u);
  EXPECT_EQ(icon[0], 64u);
  EXPECT_EQ(icon[1], 64u);
  // A helicopter on a clear square: both opaque and clear pixels.
  const auto opaque = std::count_if(icon.begin() + 2, icon.end(),
                                    [](unsigned long p) { return (p >> 24 & 0xFF) == 0xFF; });
  EXPECT_GT(opaque, 100);
  EXPECT_LT(opaque, 64 * 64);
}

// With a terminal the message is on standard output as the game wrote it.
TEST_F(DesktopTest, StartUpMessageInTextModeReachesTheTerminal) {
  fs::remove(dir_ / "data" / "lev4.lev");
  auto game = Run({}, "desktop");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  x_.Close(*w);
  ASSERT_EQ(game->Wait(30s), std::optional<int>(0)) << ReadText(game->errPath());
  EXPECT_EQ(ReadText(game->outPath()),
            "Fehler beim \xC3\x96"
            "ffnen von Leveldatei 4 aufgetreten!\n");
}

// The settings file shapes the window: a remapped key stands for the
// joystick, F12 saves the picture shown (and the window says so over the
// picture, never in it), Pause stops the game and goes on, F8 to F10 set
// the sound, and the window's size and the sound are written back at the
// end, so that the next start opens with them.
TEST_F(DesktopTest, SettingsFileKeysScreenshotKeyAndTheWindowsLastSize) {
  const fs::path config = dir_ / "config" / "rotorflug" / "rotorflug.conf";
  fs::create_directories(config.parent_path());
  WriteText(config.string(), "# mine\n[joystick-keys]\nright = D\n[sound]\nvolume = 50\n");
  std::vector<std::uint32_t> want = HeadlessTitle();
  ASSERT_EQ(want.size(), 320u * 200u);

  auto game = Run({"--integer-scale", "--scale", "1", "--script", Path("title.txt"), "--record",
                   Path("rec.txt"), "--trace", Path("window.jsonl")},
                  "desktop");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  int width = 0, height = 0;
  auto end = std::chrono::steady_clock::now() + 40s;
  bool title = false;
  while (!title && std::chrono::steady_clock::now() < end) {
    std::vector<std::uint32_t> shown = x_.Capture(*w, width, height);
    title = width == 320 && height == 240 && Differences(shown, width, height, want, 0, 20) == 0;
    if (!title) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(title) << "the title never showed";
  bool typed = x_.CanType();
  const fs::path pictures = dir_ / "pictures" / "rotorflug";
  if (typed) {
    x_.Focus(*w);
    std::this_thread::sleep_for(300ms);
    x_.Key(XK_d, true);
    std::this_thread::sleep_for(300ms);
    x_.Key(XK_d, false);
    x_.Key(XK_F12, true);
    x_.Key(XK_F12, false);
    for (int i = 0; i < 100 && (!fs::exists(pictures) || fs::is_empty(pictures)); ++i) {
      std::this_thread::sleep_for(100ms);
    }
    // The note (the path may take a few lines) is over the picture's lower
    // half, and only there.
    int noted = 0;
    for (int i = 0; i < 50 && noted == 0; ++i) {
      std::vector<std::uint32_t> shown = x_.Capture(*w, width, height);
      EXPECT_EQ(Differences(shown, width, height, want, 0, 20, 0, height / 2), 0);
      noted = Differences(shown, width, height, want, 0, 20, height / 2);
      if (noted == 0) std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(noted, 0) << "no note of the picture saved";
    // Two steps down from the file's 50, then off.
    for (KeySym key : {XK_F9, XK_F9, XK_F8, XK_Pause}) {
      x_.Key(key, true);
      x_.Key(key, false);
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(500ms);
    x_.Key(XK_Pause, true);
    x_.Key(XK_Pause, false);
    std::this_thread::sleep_for(500ms);
  }
  x_.Close(*w);
  ASSERT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  EXPECT_EQ(ReadText(config.string()),
            typed ? "# mine\n[joystick-keys]\nright = D\n[sound]\nvolume = 30\nmute = yes\n\n"
                    "[window]\nwidth = 320\nheight = 240\nsize-kept-at-scale = 3\n"
                  : "# mine\n[joystick-keys]\nright = D\n[sound]\nvolume = 50\n\n"
                    "[window]\nwidth = 320\nheight = 240\nsize-kept-at-scale = 3\n");
  if (typed) {
    std::string recording = ReadText(Path("rec.txt"));
    // D is the stick pushed right, and never a key.
    EXPECT_NE(recording.find(" joy-axis 1\n", recording.find("1900ms")), std::string::npos)
        << recording;
    EXPECT_EQ(recording.find(" key d\n"), std::string::npos) << recording;
    ASSERT_TRUE(fs::exists(pictures)) << ReadText(game->errPath());
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(pictures)) saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(ReadPng(saved[0].string()), want);
    EXPECT_NE(ReadText(game->errPath()).find("rotorflug: picture saved as " + saved[0].string()),
              std::string::npos);
    // The Pause key stopped the PC for a while at one virtual moment.
    const auto pauses = SplitPauses(ReadText(Path("window.jsonl"))).pauses;
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].first, "pause");
    EXPECT_EQ(pauses[1].first, "resume");
    EXPECT_EQ(pauses[0].second, pauses[1].second);
  }

  // The next start opens at the size kept.
  auto again = Run({"--script", Path("title.txt")}, "again");
  w = AwaitWindow(*again, 30s);
  ASSERT_TRUE(w) << ReadText(again->errPath());
  x_.Capture(*w, width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  x_.Close(*w);
  EXPECT_EQ(again->Wait(20s), std::optional<int>(0)) << ReadText(again->errPath());
}

// A whole game in the window under a window manager, played as synthetic
// input and a touchpad deliver it, with the game's processor shared with a
// busy process: every click a press and a release with no time between, the
// name typed as one burst of keys. Every click counts and every letter is
// kept, and what the PC took replays headless to the same game.
TEST_F(DesktopTest, QuickClicksAndABurstOfKeysUnderAWindowManagerAreNotLost) {
  if (!x_.CanType()) GTEST_SKIP() << "no XTest extension";
  if (!x_.StartWindowManager()) GTEST_SKIP() << "no window manager (openbox)";
  WriteTargetLevels(dir_ / "data");
  BusyCore busy;
  const std::string trace = Path("window.jsonl");
  auto game = Run({"--trace", trace, "--record", Path("rec.txt")}, "window", BusyCore::kCpu);
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  std::this_thread::sleep_for(500ms);
  x_.Click(*w);  // the start-up prompt: the mouse
  std::this_thread::sleep_for(700ms);
  x_.Click(*w);  // the handling
  ASSERT_TRUE(AwaitScreen(*game, trace, "title", 20s)) << ReadText(game->errPath());
  std::this_thread::sleep_for(3s);  // the title has faded in
  x_.Click(*w);
  ASSERT_TRUE(AwaitScreen(*game, trace, "level", 20s)) << ReadText(game->errPath());
  for (int shot = 0; shot < 12; ++shot) {  // at the wall of targets
    std::this_thread::sleep_for(250ms);
    x_.Click(*w);
  }
  std::this_thread::sleep_for(500ms);
  x_.TypeBurst({XK_Escape});  // given up
  ASSERT_TRUE(AwaitScreen(*game, trace, "result", 20s)) << ReadText(game->errPath());
  std::this_thread::sleep_for(500ms);
  x_.TypeBurst({XK_Return});
  ASSERT_TRUE(AwaitScreen(*game, trace, "highscore", 20s)) << ReadText(game->errPath());
  std::this_thread::sleep_for(500ms);
  x_.TypeBurst({XK_W, XK_x, XK_y, XK_z, XK_a, XK_b, XK_c, XK_d, XK_Return});
  ASSERT_TRUE(AwaitScreen(*game, trace, "menu", 20s)) << ReadText(game->errPath());
  std::this_thread::sleep_for(500ms);
  x_.TypeBurst({XK_Escape});  // EXIT
  ASSERT_EQ(game->Wait(30s), std::optional<int>(0)) << ReadText(game->errPath());

  const std::string table = ReadText(Path("data/l.dat"));
  ASSERT_EQ(table.size(), 60u);
  std::string name = table.substr(0, 10);
  for (char& c : name) c = static_cast<char>(static_cast<unsigned char>(c) - NameByteOffset);
  EXPECT_EQ(name, "Wxyzabcd  ") << "the name kept";
  EXPECT_GT(static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8, 0)
      << "no shot hit a target";

  auto replay =
      Run({"--headless", "--script", Path("rec.txt"), "--trace", Path("replay.jsonl")}, "replay");
  ASSERT_EQ(replay->Wait(60s), std::optional<int>(0)) << ReadText(replay->errPath());
  EXPECT_EQ(SplitPauses(ReadText(trace)).game, ReadText(Path("replay.jsonl")));
  auto verify = Run({"--verify", Path("rec.txt")}, "verify");
  ASSERT_EQ(verify->Wait(60s), std::optional<int>(0)) << ReadText(verify->errPath());
  EXPECT_NE(ReadText(verify->outPath()).find("\"rank\":1,\"name\":\"Wxyzabcd\""), std::string::npos)
      << ReadText(verify->outPath());
}

// Alt+Enter at the start-up prompt switches to full screen and nothing else:
// Alt is no joystick button, so the prompt still waits, and the mouse can
// still be chosen.
TEST_F(DesktopTest, AltEnterAtThePromptOnlySwitchesFullScreen) {
  if (!x_.CanType()) GTEST_SKIP() << "no XTest extension";
  if (!x_.StartWindowManager()) GTEST_SKIP() << "no window manager (openbox)";
  const std::string trace = Path("window.jsonl");
  auto game = Run({"--trace", trace, "--record", Path("rec.txt")}, "window");
  std::optional<Window> w = AwaitWindow(*game, 30s);
  ASSERT_TRUE(w) << ReadText(game->errPath());
  std::this_thread::sleep_for(500ms);
  x_.Focus(*w);
  x_.Key(XK_Alt_L, true);
  x_.Key(XK_Return, true);
  x_.Key(XK_Return, false);
  x_.Key(XK_Alt_L, false);
  int width = 0, height = 0;
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end && width != 1024) {
    std::this_thread::sleep_for(100ms);
    x_.Capture(*w, width, height);
  }
  EXPECT_EQ(width, 1024) << "the window fills the screen";
  EXPECT_EQ(height, 768);
  std::this_thread::sleep_for(500ms);
  x_.Click(*w);  // the mouse
  std::this_thread::sleep_for(700ms);
  x_.Click(*w);  // the handling
  EXPECT_TRUE(AwaitScreen(*game, trace, "title", 20s)) << "the mouse could not be chosen";
  x_.Close(*w);
  EXPECT_EQ(game->Wait(20s), std::optional<int>(0)) << ReadText(game->errPath());
  const std::string recording = ReadText(Path("rec.txt"));
  EXPECT_EQ(recording.find("joy-"), std::string::npos) << recording;
  EXPECT_EQ(recording.find("key Enter"), std::string::npos) << recording;
}

}  // namespace
}  // namespace rotorflug::testing
