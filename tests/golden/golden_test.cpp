// Golden games: whole games on the shipped levels, played headless and
// compared byte for byte with their references in tests/golden/NAME/ (the
// trace, a few screenshots, the digest of the sound and the final l.dat).
// Two of them are also kept as their recording (recording.rec, with its
// header) and what --verify says of it (verify.json): the recording replays
// to the same trace, and verifies to the same JSON.
// Together they reach every screen and every handling, in German and in
// English. When a change is meant to alter a game, `bash scripts/golden.sh`
// writes the references anew; their diff is reviewed and committed with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/common/sha256.h"
#include "scenarios/scenario_support.h"

namespace scenarios {
namespace {

const fs::path kGoldenDir = ROTORFLUG_GOLDEN_DIR;

struct GoldenGame {
  const char* name;
  std::vector<std::string> options;  // besides the script, when the game has one
  std::vector<int> screenshotsMs;
  bool recorded = false;  // its recording and its verdict are references too
};

// The input of each game is tests/golden/NAME/input.script (with comments on
// what it plays); start-l.dat, when there, is the table the game starts with.
const GoldenGame kGames[] = {
    // The mouse "schwer": five lives lost against the rocks, a name with
    // umlauts and a correction typed into the table, EXIT from the menu.
    {"mouse_schwer", {}, {300, 520, 2500, 10000, 19000, 39950, 41000, 42600}, true},
    // The mouse "leicht": shots, given up in play, "New Game" from the menu,
    // given up on the result screen, Esc in the menu.
    {"mouse_leicht", {}, {400, 7800, 11500, 13000, 16000}},
    // The joystick: calibration, flight and shots, a crash, given up, EXIT.
    {"joystick", {}, {50, 700, 12000, 24500, 27500}},
    // The autopilot's demo: all six levels won, its name in the table.
    {"autopilot", {"--autopilot"}, {710, 100000, 250000, 443500, 445000}},
    // In English, every screen: the prompt and the handling, the title, play,
    // each result, a name with an apostrophe, parentheses and a colon, the
    // menu and the farewell; its recording names the language and replays in it.
    {"english", {"--language", "en"}, {50, 300, 2500, 10000, 19000, 39950, 41000, 42600}, true},
};

void PrintTo(const GoldenGame& game, std::ostream* os) {
  *os << game.name;
}

std::string ShotName(int ms) {
  return "shot-" + std::to_string(ms) + ".png";
}

// The game's screenshots into `dir`, each named `prefix` and its ShotName.
void AddScreenshots(std::vector<std::string>& args, const GoldenGame& game, const fs::path& dir,
                    const std::string& prefix) {
  for (int ms : game.screenshotsMs) {
    args.insert(args.end(), {"--screenshot",
                             std::to_string(ms) + ":" + (dir / (prefix + ShotName(ms))).string()});
  }
}

bool Updating() {
  const char* v = std::getenv("ROTORFLUG_GOLDEN_UPDATE");
  return v && *v && std::string(v) != "0";
}

// The first line where the traces part, with both sides: enough to review.
void ExpectSameTrace(const fs::path& expected, const fs::path& played) {
  if (ReadBytes(expected) == ReadBytes(played)) return;
  std::vector<TraceLine> e = ReadTraceFile(expected), a = ReadTraceFile(played);
  std::size_t i = 0;
  while (i < e.size() && i < a.size() && e[i].raw == a[i].raw) ++i;
  ADD_FAILURE() << "the trace differs from line " << i + 1 << " (" << e.size()
                << " lines expected, " << a.size()
                << " played)\n  expected: " << (i < e.size() ? e[i].raw : "(end)")
                << "\n  played:   " << (i < a.size() ? a[i].raw : "(end)");
}

class GoldenGameTest : public ::testing::TestWithParam<GoldenGame> {};

TEST_P(GoldenGameTest, PlaysAsItsReferences) {
  const GoldenGame& game = GetParam();
  const fs::path source = kGoldenDir / game.name;
  ASSERT_TRUE(fs::is_directory(source)) << source;
  const fs::path out = FreshDir(std::string("golden_") + game.name);
  const fs::path data = out / "data";
  fs::create_directories(data);
  const fs::path program = ProgramBinary();
  for (int n = 1; n <= 6; ++n) {
    std::string level = "lev" + std::to_string(n) + ".lev";
    fs::copy_file(program.parent_path() / level, data / level);
  }
  if (fs::exists(source / "start-l.dat")) fs::copy_file(source / "start-l.dat", data / "l.dat");

  std::vector<std::string> args = {"--headless",
                                   "--data-dir",
                                   data.string(),
                                   "--trace",
                                   (out / "trace.jsonl").string(),
                                   "--wav",
                                   (out / "sound.wav").string(),
                                   "--max-time",
                                   "900"};
  if (fs::exists(source / "input.script")) {
    args.insert(args.end(), {"--script", (source / "input.script").string()});
  }
  AddScreenshots(args, game, out, "");
  args.insert(args.end(), game.options.begin(), game.options.end());
  if (game.recorded) args.insert(args.end(), {"--record", (out / "recording.rec").string()});

  ChildResult r = RunChild(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  const std::string trace = ReadBytes(out / "trace.jsonl");
  const std::string sound = hosts::Sha256Hex(ReadBytes(out / "sound.wav")) + "  sound.wav\n";
  const bool tableWritten = fs::exists(data / "l.dat");

  if (Updating()) {
    for (const auto& e : fs::directory_iterator(source)) {
      const std::string f = e.path().filename().string();
      if (f == "trace.jsonl" || f == "sound.sha256" || f == "l.dat" || f.rfind("shot-", 0) == 0) {
        fs::remove(e.path());
      }
    }
    WriteBytes(source / "trace.jsonl", trace);
    WriteBytes(source / "sound.sha256", sound);
    if (tableWritten) fs::copy_file(data / "l.dat", source / "l.dat");
    for (int ms : game.screenshotsMs) fs::copy_file(out / ShotName(ms), source / ShotName(ms));
    if (game.recorded) {
      WriteBytes(source / "recording.rec", ReadBytes(out / "recording.rec"));
      WriteBytes(source / "verify.json",
                 RunChild({"--verify", (out / "recording.rec").string()}).out);
    }
    GTEST_SKIP() << "references of " << game.name << " written anew";
  }

  // However busy the landscape, every frame of play keeps to its tick (the
  // first of a level may find a tick begun while it was drawn).
  for (const TraceLine& line : ReadTraceFile(out / "trace.jsonl")) {
    if (!line.Is("frame") || line.Int("frame") == 1) continue;
    ASSERT_EQ(line.Int("scrollStep"), 1) << "a frame came late: " << line.raw;
  }
  ExpectSameTrace(source / "trace.jsonl", out / "trace.jsonl");
  EXPECT_EQ(ReadBytes(source / "sound.sha256"), sound);
  ASSERT_EQ(tableWritten, fs::exists(source / "l.dat")) << "l.dat written: " << tableWritten;
  if (tableWritten) {
    EXPECT_EQ(ReadBytes(data / "l.dat"), ReadBytes(source / "l.dat")) << "l.dat";
  }
  for (int ms : game.screenshotsMs) {
    EXPECT_EQ(ReadBytes(out / ShotName(ms)), ReadBytes(source / ShotName(ms))) << ShotName(ms);
  }
  if (game.recorded) {
    EXPECT_EQ(ReadBytes(out / "recording.rec"), ReadBytes(source / "recording.rec"))
        << "the recording";
    ChildResult verified = RunChild({"--verify", (source / "recording.rec").string()});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_EQ(verified.out, ReadBytes(source / "verify.json"));
    // Replayed from an empty directory, the recording is the same game, in
    // the language it names.
    const fs::path empty = FreshDir(std::string("golden_") + game.name + "_replay");
    std::vector<std::string> replayArgs = {"--headless",
                                           "--data-dir",
                                           empty.string(),
                                           "--script",
                                           (source / "recording.rec").string(),
                                           "--trace",
                                           (out / "replay.jsonl").string()};
    AddScreenshots(replayArgs, game, out, "replay-");
    ChildResult replay = RunChild(replayArgs);
    EXPECT_EQ(replay.code, 0) << replay.err;
    ExpectSameTrace(source / "trace.jsonl", out / "replay.jsonl");
    for (int ms : game.screenshotsMs) {
      EXPECT_EQ(ReadBytes(out / ("replay-" + ShotName(ms))), ReadBytes(source / ShotName(ms)))
          << "replayed " << ShotName(ms);
    }
    EXPECT_TRUE(fs::is_empty(empty));
  }
  // No reference left over from screenshots no longer taken.
  for (const auto& e : fs::directory_iterator(source)) {
    const std::string f = e.path().filename().string();
    if (f.rfind("shot-", 0) != 0) continue;
    EXPECT_TRUE(std::any_of(game.screenshotsMs.begin(), game.screenshotsMs.end(),
                            [&](int ms) { return ShotName(ms) == f; }))
        << "stale reference " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Games, GoldenGameTest, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<GoldenGame>& g) {
                           std::string n = g.param.name;
                           n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
                           return n;
                         });

}  // namespace
}  // namespace scenarios
