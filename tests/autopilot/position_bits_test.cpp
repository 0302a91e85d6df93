// The planner's positions across the field: shifts carry bits over the word
// boundaries and lose them at the ends, spreads stop at the edges of the
// field, ranges are cut to it, and the scans find the next clear position.
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "autopilot/position_bits.h"

namespace {

using autopilot::PositionBits;
using Ranges = std::vector<std::pair<int, int>>;
// Positions run from 0 to kSize - 1. The literal 3199 in the tables below is the last of them, so
// those rows hold only while kSize is 3200, which is 50 words of 64 bits.
constexpr int kSize = PositionBits::kSize;

PositionBits Of(std::initializer_list<int> positions) {
  PositionBits b;
  for (int t : positions) b.set(t);
  return b;
}

// One position at a time, so that the ranges are not checked against themselves.
PositionBits Expected(const Ranges& ranges) {
  // Both ends of a range are included, so {64, 64} sets one position. An empty list leaves every
  // position clear, as the wrong-way-round row expects.
  PositionBits b;
  for (auto [from, to] : ranges)
    for (int t = from; t <= to; ++t) b.set(t);
  return b;
}

// Reads through test() alone and lists the set positions in ascending order, so a failed
// comparison prints positions, not raw words.
std::vector<int> Positions(const PositionBits& b) {
  std::vector<int> set;
  for (int t = 0; t < kSize; ++t)
    if (b.test(t)) set.push_back(t);
  return set;
}

TEST(PositionBitsTest, PassesKeepTheirPositionsAcrossWordsAndAtTheEnds) {
  struct Case {
    const char* what;
    // Held as a function so that the operation runs inside the loop below, after SCOPED_TRACE has
    // named the case.
    std::function<PositionBits()> make;
    Ranges expected;
  };
  const Case cases[] = {
      {"up one bit over a word boundary",
       [] {
         return Of({63, 127}) << 1;
       },
       {{64, 64}, {128, 128}}},
      {"up a word and a bit",
       [] {
         // 65 is one word plus one bit: 0 lands on 65 and 62 on 127, the last bit of the second
         // word.
         return Of({0, 62}) << 65;
       },
       {{65, 65}, {127, 127}}},
      {"up a whole word", [] { return Of({5}) << 64; }, {{69, 69}}},
      {"up past the top is lost",
       [] {
         // 3100 + 99 is exactly 3199 and stays; 3199 + 99 is 3298, past the end, and must not wrap
         // round to a low position.
         return Of({3199, 3100}) << 99;
       },
       {{3199, 3199}}},
      {"down one bit over a word boundary",
       [] {
         return Of({64, 128}) >> 1;
       },
       {{63, 63}, {127, 127}}},
      {"down a word and a bit",
       [] {
         return Of({65, 3199}) >> 65;
       },
       {{0, 0}, {3134, 3134}}},
      {"down past the bottom is lost",
       [] {
         // 40 reaches 0 and stays, while 0 would go to -40 and drops out.
         return Of({0, 40}) >> 40;
       },
       {{0, 0}}},
      {"dilated in the middle", [] { return Of({100}).Dilated(15); }, {{85, 115}}},
      {"dilated over word boundaries",
       [] {
         // 70 spreads over the boundary at 64 and 120 over the one at 128; 86 to 104 between them
         // must stay clear.
         return Of({70, 120}).Dilated(15);
       },
       {{55, 85}, {105, 135}}},
      {"dilated at the bottom", [] { return Of({3}).Dilated(15); }, {{0, 18}}},
      {"dilated at the top", [] { return Of({3195}).Dilated(15); }, {{3180, 3199}}},
      {"dilated by a radius beyond a word", [] { return Of({1000}).Dilated(100); }, {{900, 1100}}},
      {"dilated by nothing", [] { return Of({7}).Dilated(0); }, {{7, 7}}},
      {"spread up over a word boundary", [] { return Of({60}).SpreadUp(19); }, {{60, 79}}},
      {"spread up at the top", [] { return Of({3190}).SpreadUp(19); }, {{3190, 3199}}},
      {"range cut at the bottom", [] { return PositionBits::Range(-5, 3); }, {{0, 3}}},
      {"range cut at the top", [] { return PositionBits::Range(3190, 3300); }, {{3190, 3199}}},
      {"range of exactly one word", [] { return PositionBits::Range(64, 127); }, {{64, 127}}},
      {"range over many words", [] { return PositionBits::Range(50, 3150); }, {{50, 3150}}},
      {"range the wrong way round", [] { return PositionBits::Range(10, 5); }, {}},
      {"range cleared inside a word and over words",
       [] {
         PositionBits b = PositionBits::Range(0, kSize - 1);
         // Clears include both ends: 3 to 5 stays within one word, 60 to 200 swallows two whole
         // words and parts of two others, and 3190 to 4000 is cut at 3199.
         b.ClearRange(3, 5);
         b.ClearRange(60, 200);
         b.ClearRange(3190, 4000);
         return b;
       },
       {{0, 2}, {6, 59}, {201, 3189}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Positions(c.make()), Positions(Expected(c.expected)));
  }
}

TEST(PositionBitsTest, ScansFindTheNextClearPositionBelowAndAbove) {
  struct Case {
    const char* what;
    Ranges set;
    // The scans start beside this position, not on it, and it may itself be clear, as in the first
    // and last rows.
    int at;
    // With no clear position left on a side, the answer is one step outside the field: -1 below,
    // kSize above.
    int clearBelow, clearAbove;
  };
  const Case cases[] = {
      {"nothing set", {}, 100, 99, 101},
      {"everything set", {{0, kSize - 1}}, 1000, -1, kSize},
      {"a run over words", {{60, 700}}, 300, 59, 701},
      {"a run over a whole word", {{64, 127}}, 64, 63, 128},
      {"at a word's first bit", {{0, 200}}, 128, -1, 201},
      {"at the bottom", {{0, 10}}, 0, -1, 11},
      {"at the top", {{3100, kSize - 1}}, kSize - 1, 3099, kSize},
      {"one bit in the top word", {{3199, 3199}}, 3198, 3197, kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PositionBits b = Expected(c.set);
    EXPECT_EQ(b.LastClearBelow(c.at), c.clearBelow);
    EXPECT_EQ(b.FirstClearAbove(c.at), c.clearAbove);
    EXPECT_EQ(b.any(), !c.set.empty());
  }
}

TEST(PositionBitsTest, EveryShiftMatchesTheStandardBitset) {
  // The fixed seed gives the same pattern on every run, with about a third of the positions set.
  std::mt19937 random(11);
  std::bitset<kSize> reference;
  PositionBits b;
  for (int t = 0; t < kSize; ++t) {
    if (random() % 3 == 0) {
      reference.set(static_cast<std::size_t>(t));
      b.set(t);
    }
  }
  auto same = [](const PositionBits& p, const std::bitset<kSize>& r) {
    for (int t = 0; t < kSize; ++t)
      if (p.test(t) != r.test(static_cast<std::size_t>(t))) return false;
    return true;
  };
  // Every distance from 0 to kSize - 1 is tried, which takes in the multiples of 64. Those are a
  // special case for word-wise shifts, since shifting a 64-bit value by 64 is undefined in C++.
  for (int n = 0; n < kSize; ++n) {
    // ASSERT ends the test at the first wrong distance, so one fault does not print thousands of
    // failures.
    ASSERT_TRUE(same(b << n, reference << static_cast<std::size_t>(n))) << "<< " << n;
    ASSERT_TRUE(same(b >> n, reference >> static_cast<std::size_t>(n))) << ">> " << n;
  }
}

}  // namespace
