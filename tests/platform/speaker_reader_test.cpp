// The speaker's timeline and its readers: each reads from where it stands,
// and the timeline lets go of only what every reader has passed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/speaker.h"

namespace platform {
namespace {

constexpr Nanos kMs = kMillisecond;

// A tone switched on at 10, 20, 30 ... ms and off 5 ms later.
void Toggle(Speaker& s, int times, Nanos from = 0) {
  for (int k = 1; k <= times; ++k) {
    s.WriteControl(from + k * 10 * kMs, 3);
    s.WriteControl(from + k * 10 * kMs + 5 * kMs, 0);
  }
}

std::vector<Nanos> Times(std::span<const ToneState> states) {
  std::vector<Nanos> t;
  for (const ToneState& s : states) t.push_back(s.time / kMs);
  return t;
}

TEST(SpeakerReader, TheSlowestReaderKeepsWhatItHasNotPassedAndTheRestIsLetGo) {
  Speaker speaker;
  Toggle(speaker, 2);
  EXPECT_EQ(Times(speaker.kept()), (std::vector<Nanos>{25})) << "no reader: only the state in effect";

  auto fast = std::make_unique<SpeakerReader>(speaker);
  SpeakerReader slow(speaker);
  EXPECT_EQ(Times(slow.Unread()), (std::vector<Nanos>{25})) << "a new reader starts in effect";
  Toggle(speaker, 2, 20 * kMs);
  EXPECT_EQ(Times(slow.Unread()), (std::vector<Nanos>{25, 30, 35, 40, 45}));

  fast->Passed(42 * kMs);
  EXPECT_EQ(Times(fast->Unread()), (std::vector<Nanos>{40, 45})) << "from the state in effect at 42";
  EXPECT_EQ(Times(speaker.kept()), (std::vector<Nanos>{25, 30, 35, 40, 45}));
  slow.Passed(31 * kMs);
  EXPECT_EQ(Times(speaker.kept()), (std::vector<Nanos>{30, 35, 40, 45}));
  slow.Passed(20 * kMs);  // never back
  EXPECT_EQ(slow.position(), 31 * kMs);

  fast.reset();  // the slow one alone holds on
  slow.Passed(50 * kMs);
  EXPECT_EQ(Times(speaker.kept()), (std::vector<Nanos>{45}));
}

TEST(SpeakerReader, TheLastReaderGoneLeavesOnlyTheStateInEffect) {
  Speaker speaker;
  {
    SpeakerReader reader(speaker);
    Toggle(speaker, 3);
    EXPECT_EQ(speaker.kept().size(), 6u);
  }
  EXPECT_EQ(Times(speaker.kept()), (std::vector<Nanos>{35}));
}

TEST(SpeakerReader, OneThatOutlivesItsSpeakerReadsNothing) {
  auto speaker = std::make_unique<Speaker>();
  SpeakerReader reader(*speaker);
  Toggle(*speaker, 1);
  speaker.reset();
  EXPECT_TRUE(reader.Unread().empty());
  reader.Passed(kSecond);  // and may still be told
}

}  // namespace
}  // namespace platform
