// A run ended from outside, part way through a game: by a stop signal
// (SIGTERM, SIGINT, SIGHUP), which ends it as closing the window does, or by
// SIGKILL. Either way the trace is whole lines and the recording replays the
// game up to the trace's last line; a stopped run's recording ends where it
// was stopped, and its replay ends there too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scenario_support.h"

namespace scenarios {
namespace {

// The game given up in its first level; the menu then waits for a key
// longer than the test runs.
const std::string kToTheMenu = MouseStart(false) + "5000 key Esc\n";

// Waits for the trace to show the menu (a generous bound only catches a hang).
bool WaitForMenu(const fs::path& trace) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadBytes(trace).find("\"name\":\"menu\"") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Stopped {
  Scenario scenario;
  fs::path record;
  ChildResult result;
};

// Runs kToTheMenu with a recording and sends `signal` once the menu is there.
Stopped RunAndSignal(const std::string& name, int signal) {
  Stopped s{Scenario{DataDir(name)}, {}, {}};
  s.scenario.script = kToTheMenu;
  s.scenario.maxTime = 999999;
  s.record = s.scenario.dir.parent_path() / (name + ".rec");
  s.scenario.extra = {"--record", s.record.string()};
  Child child = Spawn(s.scenario.Args());
  EXPECT_GT(child.pid, 0);
  if (child.pid <= 0) return s;
  bool shown = WaitForMenu(s.scenario.TracePath());
  EXPECT_TRUE(shown) << "the menu never came";
  kill(child.pid, shown ? signal : SIGKILL);
  s.result = Finish(child);
  return s;
}

// The recording replayed headless: a recording without its end (a killed
// run's) to the end of the time limit, a whole one to its end, with `code`.
std::vector<TraceLine> Replay(const Stopped& s, int code) {
  fs::path trace = s.record.string() + ".trace";
  std::vector<std::string> args = {"--headless",  "--data-dir",      s.scenario.dir.string(),
                                   "--script",    s.record.string(), "--trace",
                                   trace.string()};
  if (code == 124) args.insert(args.end(), {"--max-time", "10"});
  ChildResult r = RunChild(args);
  EXPECT_EQ(r.code, code) << r.err;
  return ReadTraceFile(trace);
}

// Every line of `trace` up to `count` is the replay's line.
void ExpectReplayed(const std::vector<TraceLine>& trace, std::size_t count,
                    const std::vector<TraceLine>& replay) {
  ASSERT_GE(replay.size(), count);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(trace[i].raw, replay[i].raw) << i;
}

struct StopCase {
  const char* name;
  int signal;
};

class StopSignalTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignalTest, EndsTheRunCleanlyWithTheSignalsCode) {
  const StopCase& p = GetParam();
  Stopped s = RunAndSignal(std::string("signal_") + p.name, p.signal);
  EXPECT_EQ(s.result.signal, 0) << "ended by the signal itself";
  EXPECT_EQ(s.result.code, 128 + p.signal) << s.result.err;
  EXPECT_EQ(s.result.err, "");

  std::string text = ReadBytes(s.scenario.TracePath());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<TraceLine> trace = s.scenario.Trace();
  for (const TraceLine& l : trace) {
    ASSERT_TRUE(l.raw.size() >= 2 && l.raw.front() == '{' && l.raw.back() == '}') << l.raw;
  }
  ASSERT_TRUE(trace.back().Is("exit")) << trace.back().raw;
  EXPECT_EQ(trace.back().Int("code"), 128 + p.signal);
  EXPECT_EQ(Screens(trace).back(), "menu");

  // Replayed, it ends where the signal ended it, on the same exit line.
  const std::vector<TraceLine> replay = Replay(s, 128 + p.signal);
  ExpectReplayed(trace, trace.size(), replay);
  EXPECT_EQ(replay.size(), trace.size());
  // The table is written whole or not at all: no temporary file stays.
  for (const std::string& name : FilesIn(s.scenario.dir)) {
    EXPECT_NE(name.rfind("l.dat.new.", 0), 0u) << name;
  }
  EXPECT_TRUE(fs::exists(s.scenario.dir / "l.dat"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopCase{"term", SIGTERM}, StopCase{"int", SIGINT},
                                           StopCase{"hup", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopCase>& c) {
                           return std::string(c.param.name);
                         });

// Killed outright: the trace's whole lines and the recording are what the
// game had done, and the recording plays it again.
TEST(KilledRun, TheRecordingReplaysTheTraceUpToTheKill) {
  Stopped s = RunAndSignal("killed", SIGKILL);
  EXPECT_EQ(s.result.signal, SIGKILL);
  std::vector<TraceLine> trace = s.scenario.Trace();
  ASSERT_FALSE(trace.empty());
  std::string text = ReadBytes(s.scenario.TracePath());
  // A last line without its end may have been cut.
  std::size_t whole = text.back() == '\n' ? trace.size() : trace.size() - 1;
  ASSERT_NE(FirstScreen(trace, "menu"), nullptr);
  ExpectReplayed(trace, whole, Replay(s, 124));
}

}  // namespace
}  // namespace scenarios
