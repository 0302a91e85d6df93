// A recording is a whole game: it carries its start (levels, table, options)
// and replays as the same game anywhere, never from or onto the player's
// files; --verify says what the replay shows.
#include <gtest/gtest.h>

#include "scenario_support.h"

namespace scenarios {
namespace {

// Only a prefix at the very start of a line counts, since rfind is asked about position 0 alone.
// Each kept line gets a newline back, even a last one that had none, so a caller can append a
// header line to the result directly.
std::string LinesWithout(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) out += line + "\n";
  }
  return out;
}

struct Recorded {
  fs::path recording;
  std::string trace;  // the played game's
  std::string table;  // l.dat after it
};

// A game of 50 points that enters the table at rank 1 with the name "Neu",
// from a table in the data directory, on six short levels of the tests'.
Recorded RecordAGameThatEntersTheTable(const std::string& name) {
  Scenario s{DataDir(name)};
  WriteBytes(s.dir / "l.dat", TableBytes(OldRowsFor(1)));
  s.script = GameOf50Points("5500 type Neu\n6500 key Enter\n");
  // The recording goes beside the data directory, as the script and trace do, so it never counts
  // among the game's own files.
  const fs::path recording = s.dir.parent_path() / (name + ".rec");
  s.extra = {"--record", recording.string()};
  ChildResult r = s.Run();
  // A gtest ASSERT cannot be used in a function that returns a value, so a failed run is only
  // noted here and the caller still goes on with what was read.
  EXPECT_EQ(r.code, 0) << r.err;
  return {recording, ReadBytes(s.TracePath()), ReadBytes(s.dir / "l.dat")};
}

// Replays `recording` headless with its trace; the data directory given is
// `dir`, which the replay must not touch.
ChildResult Replay(const fs::path& recording, const fs::path& dir, const fs::path& trace) {
  // RunChild is called directly because Scenario::Args would write a script of its own and pass
  // that. A recording goes in through the same --script option as a plain script.
  return RunChild({"--headless", "--data-dir", dir.string(), "--script", recording.string(),
                   "--trace", trace.string()});
}

TEST(Recording, AGameFromATableReplaysFromAnEmptyDirectoryAndLeavesItEmpty) {
  const Recorded game = RecordAGameThatEntersTheTable("rec_table");
  const std::string text = ReadBytes(game.recording);
  // The leading newline in these patterns ties them to the start of a line, so the same words
  // further along a line do not match.
  EXPECT_NE(text.find("\n#: table "), std::string::npos) << text;
  EXPECT_NE(text.find("\n#: level 1 data "), std::string::npos) << "the tests' levels are embedded";
  EXPECT_EQ(text.find(Root().string()), std::string::npos) << "no path of this machine";
  EXPECT_NE(text.find("\n#: end "), std::string::npos);

  // FreshDir rather than DataDir: with neither level files nor l.dat here, the replay can take its
  // levels and table only from the recording.
  const fs::path empty = FreshDir("rec_table_empty");
  // Kept outside the empty directory, or the trace itself would spoil the is_empty check below.
  const fs::path trace = Root() / "rec_table_replay.trace";
  ChildResult r = Replay(game.recording, empty, trace);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(trace), game.trace) << "the name entry, the menu and the exit as played";
  // The replayed game enters the table at rank 1 just as the played one did, yet no l.dat may
  // appear.
  EXPECT_TRUE(fs::is_empty(empty));
}

// Levels named by their SHA-256 alone must be the shipped ones; embedded, any
// level file plays; the shipped ones play whatever lies in the data directory.
TEST(Recording, LevelsAreTheShippedOnesOrInTheRecording) {
  const Recorded game = RecordAGameThatEntersTheTable("rec_levels");
  const std::string text = ReadBytes(game.recording);
  const fs::path dir = FreshDir("rec_levels_replay");

  const fs::path cut = Root() / "rec_levels_cut.rec";
  // Only the embedded bytes of level 3 go. The tests' level 3 is an empty field of 11 rows, not
  // the shipped one, so the program has nowhere to get it from.
  WriteBytes(cut, LinesWithout(text, "#: level 3 data "));
  ChildResult refused = Replay(cut, dir, Root() / "rec_levels_cut.trace");
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, "rotorflug: " + cut.string() +
                             ": its level 3 is neither the shipped one nor in the recording\n");

  const fs::path edited = Root() / "rec_levels_edited.rec";
  std::string changed = text;
  const std::size_t data = changed.find("#: level 2 data ");
  // Without this stop, npos + 16 would wrap round to 15 and the edit would hit an unrelated
  // character of the header.
  ASSERT_NE(data, std::string::npos);
  // The searched prefix is 16 characters long, so data + 16 is the first character of the level's
  // data. Choosing between two letters makes sure it changes: an 'A' becomes 'B', anything else
  // becomes 'A'.
  changed[data + 16] = changed[data + 16] == 'A' ? 'B' : 'A';
  WriteBytes(edited, changed);
  ChildResult mismatch = Replay(edited, dir, Root() / "rec_levels_edited.trace");
  EXPECT_EQ(mismatch.code, 2);
  EXPECT_NE(mismatch.err.find("level 2 is not the file its SHA-256 names"), std::string::npos)
      << mismatch.err;

  const fs::path trace = Root() / "rec_levels_replay.trace";
  // The untouched recording plays from the same directory, which shows that the two refusals come
  // from the edits and not from the missing level files.
  ChildResult embedded = Replay(game.recording, dir, trace);
  EXPECT_EQ(embedded.code, 0) << embedded.err;
  EXPECT_EQ(ReadBytes(trace), game.trace);
}

TEST(Recording, OnTheShippedLevelsItIgnoresChangedLevelFilesBesideIt) {
  const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
  // ProgramBinary can do without this variable, but the shipped level files are read from the
  // directory it names.
  if (!bin) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
  std::array<std::string, 6> shipped;
  for (int n = 1; n <= 6; ++n) {
    shipped[n - 1] = ReadBytes(fs::path(bin) / ("lev" + std::to_string(n) + ".lev"));
  }
  Scenario s{DataDir("rec_shipped", shipped)};
  s.script = MouseStart(false) + "5000 key Esc\n6000 key Enter\n8000 key Esc\n";
  const fs::path recording = Root() / "rec_shipped.rec";
  s.extra = {"--record", recording.string()};
  ASSERT_EQ(s.Run().code, 0);
  const std::string text = ReadBytes(recording);
  EXPECT_EQ(text.find(" data "), std::string::npos) << "shipped levels are named, not embedded";

  std::array<std::string, 6> changed = shipped;
  // Level 1 now crashes in its first frame, so a replay that read the directory's file would give
  // a different trace.
  changed[0] = CrashLevel();
  const fs::path other = DataDir("rec_shipped_changed", changed);
  const fs::path trace = Root() / "rec_shipped_replay.trace";
  ChildResult r = Replay(recording, other, trace);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(trace), ReadBytes(s.TracePath()));
}

TEST(Recording, AHeaderThisProgramCannotReadIsOneLine) {
  // The number in an error is the line at fault, counted from 1. A missing table line has no place
  // in the file, so that error carries no number.
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after "FILE"
  } cases[] = {
      {"a newer format", "#: format 2\n100 click\n",
       ":1: a recording of format 2 needs a newer Rotorflug (this one reads format 1)\n"},
      {"a field it does not know", "#: format 1\n#: colour red\n",
       ":2: the header field 'colour' is unknown\n"},
      {"a header that lacks its table",
       "#: format 1\n#: program 1\n#: language de\n#: options none\n100 click\n",
       ": the recording's header lacks its '#: table' line\n"},
      {"input after the end", "#: format 1\n#: end 100ms exit 0\n200 click\n",
       ":3: input after the recording's end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = FreshDir("rec_header");
    const fs::path file = dir / "rec_header.rec";
    WriteBytes(file, c.text);
    ChildResult r = Replay(file, FreshDir("rec_header_data"), dir / "rec_header.trace");
    EXPECT_EQ(r.code, 2);
    // Comparing the whole of stderr also proves that nothing else is printed.
    EXPECT_EQ(r.err, file.string() + c.error);
  }
}

// --verify: the JSON of what the replay shows, and its exit code.
TEST(Verify, SaysWhatTheReplayShowsAndWhetherItEndedAsRecorded) {
  const Recorded game = RecordAGameThatEntersTheTable("verify_entry");
  const std::string text = ReadBytes(game.recording);
  ChildResult lost = RunChild({"--verify", game.recording.string()});
  EXPECT_EQ(lost.code, 0) << lost.err;
  EXPECT_EQ(lost.err, "");
  // Each part is searched for separately, so fields between the parts are free, but the order and
  // spelling within a part are fixed.
  for (const char* part :
       {"\"verified\":true", "\"levels\":{\"shipped\":false,", "\"autopilot\":false",
        "\"screens\":[\"startup\",\"title\",\"level\",\"result\",\"highscore\",\"menu\",\"exit\"]",
        "\"score\":50,\"levelsCompleted\":1,\"won\":false,\"rank\":1,\"name\":\"Neu\"",
        "\"exitCode\":0,\"endAsRecorded\":true}"}) {
    EXPECT_NE(lost.out.find(part), std::string::npos) << part << " in " << lost.out;
  }

  // The first case cuts the text before the first "5500ms", so the name keys and all that follows
  // are lost. If that text were not found, substr would keep the whole recording and the expected
  // code 1 would fail. The second replaces the true end line with one at 9999 ms.
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
  } cases[] = {
      {"cut short", text.substr(0, text.find("5500ms")),
       "the replay ran out of input before the game ended"},
      {"an end that claims another moment",
       LinesWithout(text, "#: end ") + "#: end 9999ms exit 0\n", "the game ended at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = Root() / "verify_edited.rec";
    WriteBytes(file, c.text);
    ChildResult r = RunChild({"--verify", file.string()});
    // Code 1 means the replay ran but did not bear the recording out, and the JSON is still
    // printed. Code 2, below, is for a file that is no recording at all.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"verified\":false"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
  }

  const fs::path plain = Root() / "verify_plain.script";
  WriteBytes(plain, "100 click\n");
  ChildResult r = RunChild({"--verify", plain.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, plain.string() + ": no recording (its header is missing)\n");
}

// The autopilot's game is marked as such, and verifies as the won game it is.
TEST(Verify, TheAutopilotsRecordingIsMarked) {
  const fs::path dir = FreshDir("verify_autopilot");
  const fs::path recording = Root() / "verify_autopilot.rec";
  const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
  if (!bin) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
  // The run works on copies in a directory of its own. Being byte for byte the shipped levels,
  // they must be reported as shipped.
  for (int n = 1; n <= 6; ++n) {
    const std::string lev = "lev" + std::to_string(n) + ".lev";
    fs::copy_file(fs::path(bin) / lev, dir / lev);
  }
  ASSERT_EQ(RunChild({"--headless", "--autopilot", "--data-dir", dir.string(), "--record",
                      recording.string()})
                .code,
            0);
  // With a newline on both sides the line must match in full, so autopilot has to be the only
  // option listed.
  EXPECT_NE(ReadBytes(recording).find("\n#: options autopilot\n"), std::string::npos);
  ChildResult r = RunChild({"--verify", recording.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* part : {"\"levels\":{\"shipped\":true,", "\"autopilot\":true",
                           "\"levelsCompleted\":6,\"won\":true"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
  }
}

}  // namespace
}  // namespace scenarios
