// A recording's header: written and read back to the same start, its levels
// resolved against the shipped set, and every fault of it one short line.
#include <gtest/gtest.h>

#include "hosts/common/recording.h"
#include "hosts/common/script.h"
#include "hosts/common/sha256.h"

namespace {

using hosts::RecordingStart;

// No two of the six are alike, so each digest stands for one level: the first two share the length
// 3200 and differ in their bytes, the others differ in length.
const std::array<std::string, hosts::kLevelFiles> kShippedBytes = {
    std::string(3200, '\0'), std::string(3200, '\1'), std::string(176, '\0'),
    std::string(320, '\0'),  std::string(480, '\0'),  std::string(640, '\0')};

// The views borrow from kShippedBytes, which lives as long as the program, so they stay valid
// after the return.
std::array<std::string_view, hosts::kLevelFiles> Shipped() {
  std::array<std::string_view, hosts::kLevelFiles> views;
  for (std::size_t i = 0; i < views.size(); ++i) views[i] = kShippedBytes[i];
  return views;
}

// Array indexes count from 0 and the header's levels from 1: levels[2] is written as level 3 and
// levels[5] as level 6.
TEST(RecordingTest, AHeaderReadsBackToTheStartItWasWrittenFrom) {
  RecordingStart start;
  start.program = "1.2.3";
  for (std::size_t i = 0; i < hosts::kLevelFiles; ++i) start.levels[i] = kShippedBytes[i];
  // 192 bytes where the shipped level has 176: no shipped digest fits, so the bytes themselves
  // must travel in the header.
  start.levels[2] = std::string(192, '\2');  // a level of the player's own
  start.levels[5].reset();                   // one that did not open
  // The length 7 is given because the first byte is zero, where a plain C string would end. The
  // blank after \x10 keeps "abc" out of the hex escape.
  start.table = std::string("\x00\xFF\x10 abc", 7);
  start.noMouse = true;
  start.autopilot = true;
  start.language = "en";
  const std::string header = hosts::FormatRecordingHeader(start, Shipped());
  EXPECT_NE(header.find("#: language en\n"), std::string::npos);
  EXPECT_NE(header.find("#: level 1 " + hosts::Sha256Hex(kShippedBytes[0]) + "\n"),
            std::string::npos);
  EXPECT_EQ(header.find("#: level 1 data"), std::string::npos) << "shipped: named only";
  EXPECT_NE(header.find("#: level 3 data "), std::string::npos);
  EXPECT_NE(header.find("#: level 6 none\n"), std::string::npos);
  EXPECT_NE(header.find("#: options no-mouse autopilot\n"), std::string::npos);

  hosts::Script script;
  std::string error;
  // The end lies at 123.456789 ms, after the key at 100 ms, as the parser demands. It is no whole
  // number of milliseconds, so it compares equal below just when it was written down to the
  // nanosecond.
  const std::string text =
      header + "100ms key Esc\n" + hosts::FormatRecordingEnd({123'456'789, 0, false});
  ASSERT_TRUE(hosts::ParseScript(text, "rec", script, error)) << error;
  ASSERT_TRUE(script.recording);
  ASSERT_TRUE(script.end);
  EXPECT_EQ(*script.end, (hosts::RecordingEnd{123'456'789, 0, false}));
  RecordingStart read;
  // Level 1 came as a digest without bytes; resolving has to find them in Shipped() before the
  // levels can compare equal.
  ASSERT_TRUE(hosts::ResolveRecordingStart(*script.recording, Shipped(), read, error)) << error;
  EXPECT_EQ(read.program, start.program);
  EXPECT_EQ(read.levels, start.levels);
  EXPECT_EQ(read.table, start.table);
  EXPECT_EQ(read.noMouse, true);
  // Not set above, and not named in the options line: such an option reads back as false.
  EXPECT_EQ(read.noJoystick, false);
  EXPECT_EQ(read.autopilot, true);
  EXPECT_EQ(read.language, "en");
  EXPECT_FALSE(hosts::IsShippedLevelSet(read.levels, Shipped()));
}

// A fault in a line is reported as "r:LINE:". A missing line belongs to no line, so the last
// case's message carries the name alone.
TEST(RecordingTest, EveryFaultOfAHeaderIsOneLineNamingIt) {
  // A well-formed digest, so that the line for level 7 has nothing wrong but its level.
  const std::string digest = hosts::Sha256Hex("x");
  // The click at 500 ms lets go 100 ms later, yet the message about the early end says 500 ms: the
  // time written on the input line counts.
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"no format first", "#: program 1\n", "r:1: a recording's header begins with '#: format N'"},
      {"a field twice", "#: format 1\n#: program 1\n#: program 2\n",
       "r:3: the header names its program twice"},
      {"a level out of range", "#: format 1\n#: level 7 " + digest + "\n",
       "r:2: '#: level' takes a level from 1 to 6 and its SHA-256, none, or data"},
      {"a digest too short", "#: format 1\n#: level 1 abc\n",
       "r:2: '#: level 1' takes the file's SHA-256 (64 hex digits) or none"},
      {"broken base64", "#: format 1\n#: level 1 data AB=C\n", "r:2: level 1's data is not base64"},
      {"an odd table", "#: format 1\n#: table abc\n",
       "r:2: '#: table' takes l.dat's bytes in hex (at most 4096), or none"},
      {"an unknown option", "#: format 1\n#: options turbo\n",
       "r:2: '#: options' takes none, or no-mouse, no-joystick and autopilot, each once, not "
       "'turbo'"},
      {"an unknown language", "#: format 1\n#: language xx\n",
       "r:2: '#: language' takes one of de, en, not 'xx'"},
      {"two languages", "#: format 1\n#: language de en\n",
       "r:2: '#: language' takes one of de, en"},
      {"a header line after the input", "#: format 1\n100 click\n#: table none\n",
       "r:3: a header line after the input"},
      {"an end before the last input", "#: format 1\n500 click\n#: end 100ms exit 0\n",
       "r:3: the end 100 ms is before the last input's 500 ms"},
      {"an end without a header", "#: end 100ms exit 0\n",
       "r:1: '#: end' belongs to a recording with a header"},
      {"a level missing",
       "#: format 1\n#: program 1\n#: language de\n#: options none\n#: table none\n",
       "r: the recording's header lacks its '#: level 1' line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosts::Script script;
    std::string error;
    EXPECT_FALSE(hosts::ParseScript(c.text, "r", script, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(RecordingTest, LevelsResolveToTheShippedOnesOrTheirOwnBytes) {
  hosts::RecordingHeader header;
  for (std::size_t i = 0; i < hosts::kLevelFiles; ++i) {
    // Digests without any bytes: the first resolve can succeed through the shipped set alone.
    header.digests[i] = hosts::Sha256Hex(kShippedBytes[i]);
  }
  RecordingStart start;
  std::string error;
  ASSERT_TRUE(hosts::ResolveRecordingStart(header, Shipped(), start, error)) << error;
  EXPECT_TRUE(hosts::IsShippedLevelSet(start.levels, Shipped()));

  // Index 3 is level 4. Its digest now fits no shipped file, and the header carries no data for
  // it.
  header.digests[3] = hosts::Sha256Hex("mine");
  EXPECT_FALSE(hosts::ResolveRecordingStart(header, Shipped(), start, error));
  EXPECT_EQ(error, "its level 4 is neither the shipped one nor in the recording");
  header.start.levels[3] = "mine";
  EXPECT_TRUE(hosts::ResolveRecordingStart(header, Shipped(), start, error)) << error;
  EXPECT_EQ(start.levels[3], "mine");
  // Data that came with the recording is hashed as well; bytes that do not give the stated digest
  // are refused, not used.
  header.start.levels[3] = "yours";
  EXPECT_FALSE(hosts::ResolveRecordingStart(header, Shipped(), start, error));
  EXPECT_EQ(error, "the data of its level 4 is not the file its SHA-256 names");
}

TEST(RecordingTest, Base64RoundTripsEveryLength) {
  std::string bytes;
  // The byte is added after the check, so n is also the length tested, from 0 to 69, with each
  // remainder by 3 and so each amount of padding. The values wrap at 256: n = 7 adds 259, stored
  // as 3.
  for (int n = 0; n < 70; ++n) {
    EXPECT_EQ(hosts::Base64Decode(hosts::Base64Encode(bytes)), bytes) << n;
    bytes += static_cast<char>(n * 37);
  }
  EXPECT_EQ(hosts::Base64Encode("Man"), "TWFu");
  EXPECT_EQ(hosts::Base64Encode("Ma"), "TWE=");
  // In turn: a length that is no multiple of four, padding too early (twice), padding after a full
  // group, and a character outside the alphabet.
  for (const char* bad : {"TWE", "T=Fu", "TW=u", "TWFu=", "TW?u"}) {
    EXPECT_FALSE(hosts::Base64Decode(bad)) << bad;
  }
}

TEST(RecordingTest, Sha256IsTheStandardOne) {
  // A round trip would pass with any consistent hash; fixed digests tie it to the real algorithm.
  EXPECT_EQ(hosts::Sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hosts::Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
