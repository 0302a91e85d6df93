// The window's sound: its loudness set with F8 to F10 and kept for the
// settings file, and the samples fitted to the sound card's queue.
#include "hosts/desktop/desktop_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace desktop {
namespace {

TEST(DesktopSoundTest, SamplesAtTheLoudnessSet) {
  struct Case {
    const char* what;
    int volume;
    std::vector<std::int16_t> in, want;
  } cases[] = {
      {"full: as they are", 100, {32767, -32768, 5}, {32767, -32768, 5}},
      {"half, towards zero", 50, {1000, -1001, 3, -3}, {500, -500, 1, -1}},
      {"a tenth", 10, {32767, -32768}, {3276, -3276}},
      {"none", 0, {32767, -32768, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int16_t> samples = c.in;
    ScaleToVolume(samples, c.volume);
    EXPECT_EQ(samples, c.want);
  }
}

// At 44100 a second the lead is 882 samples (20 ms), the most 2646 (60 ms).
TEST(DesktopSoundTest, TheQueueStartsWithItsLeadAndNeverGrowsPastItsMost) {
  struct Case {
    const char* what;
    std::size_t queued, fed;
    std::size_t wantSize;
    std::size_t wantSilence;  // zeros put before what was fed
  } cases[] = {
      {"ran dry: the lead first", 0, 100, 982, 882},
      {"ran dry, nothing new: the lead alone", 0, 0, 882, 882},
      {"within its most: all of it", 1000, 1646, 1646, 0},
      {"past its most: back to the lead", 500, 2500, 382, 0},
      {"past its most, more than the lead queued: none of it", 2000, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int16_t> samples(c.fed, 7);
    FitToQueue(samples, c.queued, 44100);
    EXPECT_EQ(samples.size(), c.wantSize);
    std::size_t silence = 0;
    while (silence < samples.size() && samples[silence] == 0) ++silence;
    EXPECT_EQ(silence, c.wantSilence);
  }
}

// F8 turns the sound off and on, F9 and F10 step it within 0 to 100; what it
// was left at is what the settings file gets, and only after a key.
TEST(DesktopSoundTest, KeysStepTheLoudnessAndSayItChanged) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    DesktopSound sound(false, 95);
    std::string error;
    ASSERT_TRUE(sound.Start(error)) << error;
    EXPECT_TRUE(sound.playing());
    EXPECT_FALSE(sound.changed());
    struct Step {
      const char* what;
      bool mute;
      int step;
      bool wantMuted, wantPlaying;
      int wantVolume;
    } steps[] = {
        {"up past the top: 100", false, kVolumeStep, false, true, 100},
        {"down", false, -kVolumeStep, false, true, 90},
        {"off: the device closed", true, 0, true, false, 90},
        {"down while off", false, -kVolumeStep, true, false, 80},
        {"on again: the device opened", true, 0, false, true, 80},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      EXPECT_TRUE(sound.Change(s.mute, s.step, error)) << error;
      EXPECT_EQ(sound.muted(), s.wantMuted);
      EXPECT_EQ(sound.playing(), s.wantPlaying);
      EXPECT_EQ(sound.volume(), s.wantVolume);
      EXPECT_TRUE(sound.changed());
    }
    for (int i = 0; i < 12; ++i) sound.Change(false, -kVolumeStep, error);
    EXPECT_EQ(sound.volume(), 0);
  }
  {
    // Off from the start: no device, until F8.
    DesktopSound sound(true, 40);
    std::string error;
    EXPECT_TRUE(sound.Start(error));
    EXPECT_FALSE(sound.playing());
    EXPECT_FALSE(sound.changed());
    EXPECT_TRUE(sound.Change(true, 0, error)) << error;
    EXPECT_TRUE(sound.playing());
    EXPECT_EQ(sound.volume(), 40);
  }
  SDL_Quit();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace desktop
