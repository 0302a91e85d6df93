// The high-score file after a whole game: the new result at each rank, or
// not at all, with the name as typed, byte for byte in l.dat.
#include <gtest/gtest.h>

#include "scenario_support.h"

namespace scenarios {
namespace {

ChildResult PlayWithTable(Scenario& s, const std::vector<Row>& old, const std::string& nameKeys) {
  WriteBytes(s.dir / "l.dat", TableBytes(old));
  s.script = GameOf50Points(nameKeys);
  return s.Run();
}

void ExpectEndedNormally(const ChildResult& r, const Scenario& s) {
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<TraceLine> trace = s.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(trace.back().Is("exit"));
  const TraceLine* table = FirstScreen(trace, "highscore");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Int("score"), 50);
  EXPECT_EQ(FilesIn(s.dir), (std::vector<std::string>{"l.dat", "lev1.lev", "lev2.lev", "lev3.lev",
                                                      "lev4.lev", "lev5.lev", "lev6.lev"}));
}

class RankTest : public ::testing::TestWithParam<int> {};

TEST_P(RankTest, InsertsTheNameAtItsRankAndDropsTheLast) {
  const int rank = GetParam();
  Scenario s{DataDir("rank_" + std::to_string(rank))};
  std::vector<Row> old = OldRowsFor(rank);
  ChildResult r = PlayWithTable(s, old, "5500 type Neu\n6500 key Enter\n");
  ExpectEndedNormally(r, s);

  std::vector<Row> expected = old;
  expected.insert(expected.begin() + (rank - 1), Row{"Neu", 50});
  expected.pop_back();
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(EachRank, RankTest, ::testing::Values(1, 2, 3, 4, 5));

// 50 points against a table whose last entry has 50: no name is asked, and
// the file is written again as it was.
TEST(HighScoreFile, NoEntryWritesTheSameTable) {
  Scenario s{DataDir("rank_none")};
  std::vector<Row> old = {
      {"Platz1", 90}, {"Platz2", 80}, {"Platz3", 70}, {"Platz4", 60}, {"Platz5", 50}};
  WriteBytes(s.dir / "l.dat", TableBytes(old));
  s.script = MouseStart(false) + "5000 key Esc\n5500 key Esc\n";
  ChildResult r = s.Run();
  ExpectEndedNormally(r, s);
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(old));
}

// A file cut short is not a table: the built-in one is used and written whole.
TEST(HighScoreFile, ShortFileIsReplacedByTheBuiltInTable) {
  Scenario s{DataDir("short_table")};
  WriteBytes(s.dir / "l.dat", TableBytes(OldRowsFor(1)).substr(0, 30));
  s.script = MouseStart(false) + "5000 key Esc\n5500 key Esc\n";
  ChildResult r = s.Run();
  ExpectEndedNormally(r, s);
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(BuiltInRows()));
}

struct NameCase {
  const char* name;
  std::string keys;
  std::string stored;  // code page 437
};

class TypedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TypedNameTest, IsStoredAsTyped) {
  const NameCase& p = GetParam();
  Scenario s{DataDir(std::string("name_") + p.name)};
  std::vector<Row> old = OldRowsFor(1);
  ChildResult r = PlayWithTable(s, old, p.keys);
  ExpectEndedNormally(r, s);
  std::vector<Row> expected = old;
  expected.insert(expected.begin(), Row{p.stored, 50});
  expected.pop_back();
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedNameTest,
    ::testing::Values(
        // Umlauts arrive as their code page 437 codes; lower case stays lower case.
        NameCase{"Umlauts", "5500 type Jürgen Öß\n6900 key Enter\n", "J\x81rgen \x99\xE1"},
        // The tenth character ends the entry without Enter.
        NameCase{"TenCharacters", "5500 type abcdefghij\n", "abcdefghij"},
        // Backspace steps back; the next character replaces the one there.
        NameCase{"Backspace", "5500 type Ab\n5800 key Backspace\n5900 type x\n6500 key Enter\n",
                 "Ax"},
        // A cursor key steps on and leaves the blank.
        NameCase{"CursorKey", "5500 key A\n5600 key Right\n5700 key B\n6500 key Enter\n", "A B"}),
    [](const ::testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace scenarios
