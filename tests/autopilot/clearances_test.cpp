// The planner's room around a position, computed for a window at once, is the
// distance a walk outwards from that position finds, at the edges of the
// field and of the cap too.
#include <gtest/gtest.h>

#include <random>

#include "autopilot/planner.h"

namespace {

using Bits = autopilot::PositionBits;

// Outwards from t, one step at a time, until either side leaves `b` or the field.
int WalkedClearance(const Bits& b, int t) {
  if (!b.test(t)) return 0;
  int d = 1;
  while (d < autopilot::Clearances::kCap && t - d >= 0 && t + d < 3200 && b.test(t - d) &&
         b.test(t + d))
    ++d;
  return d;
}

TEST(ClearancesTest, EveryWindowPositionMatchesTheWalkOutwards) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    // Runs of set and clear positions of random lengths, some longer than the cap.
    Bits b;
    int maxRun = round % 2 ? 400 : 40;
    bool set = random() % 2;
    for (int i = 0; i < 3200;) {
      int n = 1 + static_cast<int>(random() % maxRun);
      if (set) b.SetRange(i, std::min(3200, i + n) - 1);
      i += n;
      set = !set;
    }
    if (round == 0) b = Bits::Range(0, 3199);  // nothing in the way anywhere
    // Windows against both ends of the field, and anywhere between.
    int from = round % 5 == 0   ? 0
               : round % 5 == 1 ? 3200 - autopilot::Clearances::kMaxWidth
                                : static_cast<int>(random() % 3130);
    int to = from + static_cast<int>(random() % autopilot::Clearances::kMaxWidth);
    to = std::min(to, 3199);
    autopilot::Clearances room(b, from, to);
    for (int t = from; t <= to; ++t) ASSERT_EQ(room(t), WalkedClearance(b, t)) << round << " " << t;
  }
}

}  // namespace
