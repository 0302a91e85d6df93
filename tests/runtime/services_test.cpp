// Random numbers, conversions, texts and the program's start and end.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/conversions.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/random.h"
#include "support/pc_fixture.h"

namespace {

// Checks the random numbers, number and text conversions, program path, console lines and program
// end. Tests that touch the shared RandomSeed and IoError or the machine use this fixture, which
// resets the runtime state after the base fixture is set up; the pure conversions need none of it.
// RunProgram runs a body and returns the code given to EndProgram, and the text written meanwhile
// is read from the machine's console.
class ServicesTest : public rotorflug::testing::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetRuntimeState();
  }
};

TEST_F(ServicesTest, RandomSequenceIsTheSameFromEveryStart) {
  // The values fit a seed step of seed * 134775813 + 1 modulo 2^32 and a result of seed * 320 /
  // 2^32, rounded down. From seed 0 the first step gives 1 and the result 0; the second gives
  // 134775814 and 134775814 * 320 / 2^32 = 10.04, so 10.
  const std::vector<std::uint16_t> expected = {0, 10, 275, 64, 87, 214, 101, 51};
  for (int run = 0; run < 2; ++run) {
    std::vector<std::uint16_t> got;
    std::vector<std::uint32_t> seeds;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      got.push_back(RandomInt(320));
      seeds.push_back(RandomSeed);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(seeds[0], 1u);
    EXPECT_EQ(seeds[1], 134775814u);
    EXPECT_EQ(seeds[2], 3698175007u);
    // Puts the seed back to 0, so the second run must repeat the first.
    ResetRuntimeState();
  }
}

TEST_F(ServicesTest, RandomIntOfZeroIsZeroAndStillSteps) {
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomSeed, 1u);
  // 10 is the second number of the sequence from the start, so the call with 0 used up the first.
  EXPECT_EQ(RandomInt(320), 10);
}

TEST_F(ServicesTest, RandomIntStaysBelowItsBound) {
  for (std::uint16_t n : {1, 2, 7, 320, 65535}) {
    for (int i = 0; i < 200; ++i) EXPECT_LT(RandomInt(n), n);
  }
}

struct ConversionCase {
  Real x;
  std::int32_t rounded;
  std::int32_t truncated;
};

TEST(Conversions, RoundHalvesToEvenAndTruncateTowardZero) {
  // The largest Real below one half. Adding 0.5 and truncating would round the sum up to 1, where
  // the right answer is 0.
  const Real half_below = 0.5L - std::numeric_limits<Real>::epsilon() / 4;
  const std::vector<ConversionCase> cases = {
      {0.0L, 0, 0},
      {0.5L, 0, 0},
      {1.5L, 2, 1},
      {2.5L, 2, 2},
      {3.5L, 4, 3},
      {-0.5L, 0, 0},
      {-1.5L, -2, -1},
      {-2.5L, -2, -2},
      {2.9L, 3, 2},
      {-2.9L, -3, -2},
      {-0.4L, 0, 0},
      {-0.7L, -1, 0},
      {half_below, 0, 0},
      {2.5L + std::numeric_limits<Real>::epsilon() * 4, 3, 2},
      // An extended-precision product that lands exactly on a half.
      {63.0L * 5.0L / 2.0L, 158, 157},
      {2147483647.4L, 2147483647, 2147483647},
      {-2147483648.0L, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min()},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(RoundToInt(c.x), c.rounded) << static_cast<double>(c.x);
    EXPECT_EQ(TruncToInt(c.x), c.truncated) << static_cast<double>(c.x);
  }
}

TEST(Conversions, UnrepresentableValuesGiveTheIntegerIndefinite) {
  // This is also the proper result for -2147483648.0, so the value alone does not tell a failed
  // conversion from a good one.
  const std::int32_t indefinite = std::numeric_limits<std::int32_t>::min();
  for (Real x : {3e9L, -3e9L, std::numeric_limits<Real>::quiet_NaN(),
                 std::numeric_limits<Real>::infinity()}) {
    EXPECT_EQ(RoundToInt(x), indefinite);
    EXPECT_EQ(TruncToInt(x), indefinite);
  }
}

TEST(Conversions, IntToTextWritesPlainDecimal) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "0"},
      {7, "7"},
      {-15, "-15"},
      {3000, "3000"},
      {65535, "65535"},
      {-32768, "-32768"},
      {2147483647, "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(IntToText(n), text);
}

TEST(Conversions, UpCaseCharChangesOnlyAsciiLetters) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    std::uint8_t expected =
        c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : static_cast<std::uint8_t>(c);
    EXPECT_EQ(UpCaseChar(static_cast<std::uint8_t>(c)), expected) << c;
  }
  EXPECT_EQ(UpCaseChar(0x84), 0x84);  // ä stays, its capital is not made up
  EXPECT_EQ(UpCaseChar(0x81), 0x81);  // ü
}

TEST(Texts, StoringAndJoiningCutAtTheMaximum) {
  EXPECT_EQ(CutText("Rotorflug", 5), "Rotor");
  std::string a(200, 'a'), b(100, 'b');
  Text joined = JoinText(a, b);
  EXPECT_EQ(joined.size(), 255u);
  // 255 - 200 leaves room for 55 of the 100 b, so the last 60 characters are 5 a and 55 b.
  EXPECT_EQ(joined.substr(195), std::string(5, 'a') + std::string(55, 'b'));
}

TEST_F(ServicesTest, ProgramPathIsHandedOverWhole) {
  // 3 + 300 + 10 = 313 characters, more than the 255 a Text keeps.
  std::string path = "C:\\" + std::string(300, 'D') + "\\ROTOR.EXE";
  platform::MachineConfig config;
  config.programPath = path;
  Reboot(config);
  EXPECT_EQ(ProgramPath(), path);
}

TEST_F(ServicesTest, ConsoleLinesEndInCrLfAndEndProgramGivesItsCode) {
  int code = RunProgram([] {
    WriteConsoleLine("Fehlerhafte Kalibrierung!");
    WriteConsoleLine("");
    EndProgram(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(machine().ConsoleOutput(), "Fehlerhafte Kalibrierung!\r\n\r\n");
  EXPECT_EQ(RunProgram([] { EndProgram(3); }), 3);
}

TEST_F(ServicesTest, ResetRuntimeStateRestoresTheStart) {
  // Moves the seed away from 0, so that the reset has something to restore.
  RandomInt(10);
  IoError = 5;
  ResetRuntimeState();
  EXPECT_EQ(RandomSeed, 0u);
  EXPECT_EQ(IoError, 0);
}

}  // namespace
