/*
 * Checks the trace reader at two levels: picking one field out of a single JSON line, and
 * splitting a text or a file into such lines. The two sample lines, a frame event and a screen
 * event, feed the field, number and file tests, while the cut-line and splitting tests bring their
 * own text. The tests share only these constants, so they can run in any order.
 */
#include "hosts/common/trace_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using hosts::SplitTrace;
using hosts::TraceField;
using hosts::TraceLine;
using hosts::TraceText;

// The two literals join into one line without a break. The value of shots has commas and brackets
// of its own, so a reader that stopped at the first comma would return [[1 instead of the whole
// array.
constexpr const char* kFrame =
    R"({"t":3951.600,"event":"frame","frame":1,"scrollPos":-3,"crashed":false,)"
    R"("levelComplete":true,"shots":[[1,160,182],[3,40,20]]})";
// In a raw literal the backslashes belong to the text, so the name holds escaped quotes. Its level
// is found only if those quotes do not end the string early.
constexpr const char* kScreen = R"({"t":0.001,"event":"screen","name":"a \"b\" \\ c","level":0})";

// Both readings are empty for a missing key as well as for an empty string, so these two calls
// cannot tell the cases apart.
struct FieldCase {
  const char* line;
  const char* key;
  const char* field;  // as TraceField reads it
  const char* text;   // as TraceText reads it
};

TEST(TraceReaderTest, FieldsAsWrittenAndStringsUnescaped) {
  // Some rows catch simpler ways of searching. The key frame":1,"scrollPos does occur between
  // quotes in the text of kFrame, and a plain text search would answer -3. The bracket inside the
  // string "x]" must not be counted: otherwise the array would end one bracket early, as
  // [["x]",1].
  const FieldCase cases[] = {
      {kFrame, "t", "3951.600", "3951.600"},
      {kFrame, "event", "frame", "frame"},
      {kFrame, "scrollPos", "-3", "-3"},
      {kFrame, "crashed", "false", "false"},
      {kFrame, "shots", "[[1,160,182],[3,40,20]]", "[[1,160,182],[3,40,20]]"},
      {kFrame, "missing", "", ""},
      {kFrame, "frame\":1,\"scrollPos", "", ""},  // only whole keys match
      {kScreen, "name", R"(a \"b\" \\ c)", R"(a "b" \ c)"},
      {kScreen, "level", "0", "0"},  // found past a string with quotes in it
      {R"({"s":"\n\t\/","n":[["x]",1]],"k":2})", "s", R"(\n\t\/)", "\n\t/"},
      {R"({"s":"\n\t\/","n":[["x]",1]],"k":2})", "n", R"([["x]",1]])", R"([["x]",1]])"},
      {R"({"s":"\n\t\/","n":[["x]",1]],"k":2})", "k", "2", "2"},
      {R"({"s":"\r\b\f\""})", "s", R"(\r\b\f\")", "\r\b\f\""},
      {R"({"s":"x\u0041"})", "s", R"(x\u0041)", R"(x\u0041)"},  // kept as written
      {R"({"name":"","level":4})", "name", "", ""},
      {"", "t", "", ""},
      {"not json", "t", "", ""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(TraceField(c.line, c.key), c.field) << c.line << " " << c.key;
    EXPECT_EQ(TraceText(c.line, c.key), c.text) << c.line << " " << c.key;
  }
}

TEST(TraceReaderTest, NumbersFlagsTimesAndEvents) {
  const TraceLine frame{kFrame};
  EXPECT_EQ(frame.Int("frame"), 1);
  EXPECT_EQ(frame.Int("scrollPos"), -3);
  EXPECT_EQ(frame.Int("t"), 3951);  // the whole part
  EXPECT_EQ(frame.Int("missing"), 0);
  EXPECT_EQ(frame.Int("missing", 35), 35);
  EXPECT_EQ(frame.Int("event", 35), 35);  // no number
  EXPECT_DOUBLE_EQ(frame.Time(), 3951.6);
  EXPECT_FALSE(frame.Flag("crashed"));
  EXPECT_TRUE(frame.Flag("levelComplete"));
  EXPECT_FALSE(frame.Flag("missing"));
  EXPECT_TRUE(frame.Is("frame"));
  // The event is frame, but IsScreen wants a screen event of the given name. Below, the name is
  // compared in its unescaped form.
  EXPECT_FALSE(frame.IsScreen("frame"));
  const TraceLine screen{kScreen};
  EXPECT_TRUE(screen.IsScreen(R"(a "b" \ c)"));
}

// A program killed while it wrote its trace leaves the last line cut short:
// the fields before the cut read as ever, the one cut through and those
// after it are missing.
TEST(TraceReaderTest, ACutLastLineReadsItsWholeFields) {
  const std::string whole = R"({"t":1.000,"event":"exit","code":0})";
  struct Cut {
    std::size_t length;
    const char* event;
    // Read with -1 as the fallback, so that a missing code differs from the real exit code 0.
    long code;
  };
  // The lengths cut from the end towards the start: nothing, the closing brace, then inside the
  // value, leaving "event":"ex, inside the key, leaving "ev, and last all but the opening brace.
  const Cut cuts[] = {
      {whole.size(), "exit", 0},
      {whole.size() - 1, "exit", -1},  // "code":0 without its
                                       // brace: maybe 0, maybe 01
      {whole.find("exit") + 2, "", -1},
      {whole.find("event") + 2, "", -1},
      {1, "", -1},
  };
  for (const Cut& c : cuts) {
    // A complete line goes first, to show that the cut spoils only the line it falls in.
    const std::string text = "{\"t\":0.500,\"event\":\"screen\"}\n" + whole.substr(0, c.length);
    const std::vector<TraceLine> lines = SplitTrace(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_TRUE(lines[0].Is("screen")) << text;
    EXPECT_EQ(lines[1].raw, whole.substr(0, c.length));
    EXPECT_EQ(lines[1].Field("event"), c.event) << text;
    EXPECT_EQ(lines[1].Int("code", -1), c.code) << text;
  }
}

TEST(TraceReaderTest, SplitsLinesAndKeepsEmptyOnes) {
  // A newline ends a line and does not open another, so "a\n" is one line; text after the last
  // newline still counts as a line.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::string> raws;
    for (const TraceLine& l : SplitTrace(text)) raws.push_back(l.raw);
    EXPECT_EQ(raws, expected) << text;
  }
}

TEST(TraceReaderTest, ReadsAFileAndNothingOfAMissingOne) {
  rotorflug::testing::ScratchDir dir("trace_reader");
  ASSERT_TRUE(dir.made());
  const auto path = dir.path() / "trace.jsonl";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read back.
  std::ofstream(path, std::ios::binary) << kScreen << "\n" << kFrame << "\n";
  const std::vector<TraceLine> lines = hosts::ReadTraceFile(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].raw, kScreen);
  EXPECT_EQ(lines[1].raw, kFrame);
  EXPECT_TRUE(hosts::ReadTraceFile(dir.path() / "none.jsonl").empty());
}

}  // namespace
