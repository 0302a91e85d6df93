// The program's own outputs (trace, WAV, recording, screenshots) when they
// cannot be written: a line that names the file and the reason, and a run
// that would end well ends with exit code 1.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scenario_support.h"

namespace scenarios {
namespace {

const std::string kFull = "/dev/full";

struct LostOutput {
  const char* name;
  std::vector<std::string> args;
};

class LostOutputTest : public ::testing::TestWithParam<LostOutput> {};

TEST_P(LostOutputTest, NamesTheFileAndTheReasonAndEndsWithCodeOne) {
  if (!fs::exists(kFull)) GTEST_SKIP() << "no " << kFull << " here";
  const LostOutput& p = GetParam();
  Scenario s{DataDir(std::string("lost_") + p.name)};
  s.trace = false;
  s.script = "100 key Esc\n";  // ends at the prompt: exit code 0
  s.extra = p.args;
  ChildResult r = s.Run();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "rotorflug: cannot write " + kFull + ": No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(
    ToAFullDevice, LostOutputTest,
    ::testing::Values(LostOutput{"trace", {"--trace", kFull}}, LostOutput{"wav", {"--wav", kFull}},
                      LostOutput{"record", {"--record", kFull}},
                      LostOutput{"screenshot", {"--screenshot", "0:" + kFull}}),
    [](const ::testing::TestParamInfo<LostOutput>& c) { return std::string(c.param.name); });

// A run that ends with a code of its own keeps it: the game's fatal report
// (a read-only l.dat) and the time limit.
struct OwnCode {
  const char* name;
  std::string script;
  bool readOnlyTable;
  double maxTime;
  int code;
};

class LostOutputOwnCodeTest : public ::testing::TestWithParam<OwnCode> {};

TEST_P(LostOutputOwnCodeTest, KeepsTheRunsOwnExitCode) {
  if (!fs::exists(kFull)) GTEST_SKIP() << "no " << kFull << " here";
  const OwnCode& p = GetParam();
  Scenario s{DataDir(std::string("lost_own_") + p.name)};
  s.trace = false;
  s.script = p.script;
  s.maxTime = p.maxTime;
  s.extra = {"--trace", kFull};
  if (p.readOnlyTable) {
    WriteBytes(s.dir / "l.dat", TableBytes(OldRowsFor(1)));
    chmod((s.dir / "l.dat").c_str(), 0444);
  }
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, p.code) << r.err;
  EXPECT_NE(r.err.find("rotorflug: cannot write " + kFull + ": No space left on device\n"),
            std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    ToAFullDevice, LostOutputOwnCodeTest,
    ::testing::Values(OwnCode{"fatal_report", GameOf50Points("5500 type Neu\n6500 key Enter\n"),
                              true, 120, 5},
                      OwnCode{"time_limit", "", false, 1, 124}),
    [](const ::testing::TestParamInfo<OwnCode>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace scenarios
