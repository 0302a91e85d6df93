// A data directory whose path is longer than a game text may be: the level
// files and l.dat are still found, read and written there, whether the
// directory is given with --data-dir or is the program's own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "scenario_support.h"

namespace scenarios {
namespace {

constexpr std::size_t kLongPath = 300;

// A directory under the scenarios' root whose path has at least `length` characters,
// nested in names of 60 characters with spaces (a name has at most 255 bytes).
fs::path LongBase(const std::string& name, std::size_t length) {
  fs::path dir = FreshDir(name);
  for (int n = 0; dir.string().size() < length; ++n) {
    std::string part = "ein langer Ordnername " + std::to_string(n) + " ";
    part.resize(60, 'x');
    dir /= part;
  }
  fs::create_directories(dir);
  return dir;
}

struct Place {
  const char* name;
  bool besideTheProgram;  // otherwise named with --data-dir
};

class LongPathTest : public ::testing::TestWithParam<Place> {};

// Start-up finds all six levels, a level is played, and the high-score table
// is read from l.dat and written back there with the new name.
TEST_P(LongPathTest, StartsPlaysAndKeepsTheTableThere) {
  const Place& p = GetParam();
  Scenario s{DataDir("daten", ShortLevels(), LongBase(std::string("long_") + p.name, kLongPath))};
  ASSERT_GE(s.dir.string().size(), kLongPath);
  ASSERT_TRUE(fs::is_directory(s.dir));
  std::vector<Row> old = OldRowsFor(1);
  WriteBytes(s.dir / "l.dat", TableBytes(old));
  s.script = GameOf50Points("5500 type Neu\n6500 key Enter\n");
  std::vector<std::string> args = s.Args();
  std::string program = ProgramBinary();
  if (p.besideTheProgram) {
    program = (s.dir / "rotorflug").string();
    fs::copy_file(ProgramBinary(), program);
    ::chmod(program.c_str(), 0755);
    auto at = std::find(args.begin(), args.end(), "--data-dir");
    ASSERT_NE(at, args.end());
    args.erase(at, at + 2);
  }

  ChildResult r = RunChild(args, nullptr, program);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<TraceLine> trace = s.Trace();
  EXPECT_EQ(Screens(trace), (std::vector<std::string>{"startup", "title", "level", "result",
                                                      "highscore", "menu", "exit"}));
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(WithEntry(old, 1, {"Neu", 50})));
  std::vector<std::string> files = {"l.dat",    "lev1.lev", "lev2.lev", "lev3.lev",
                                    "lev4.lev", "lev5.lev", "lev6.lev"};
  if (p.besideTheProgram) files.push_back("rotorflug");
  EXPECT_EQ(FilesIn(s.dir), files);
}

INSTANTIATE_TEST_SUITE_P(Places, LongPathTest,
                         ::testing::Values(Place{"DataDir", false},
                                           Place{"BesideTheProgram", true}),
                         [](const ::testing::TestParamInfo<Place>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
}  // namespace scenarios
