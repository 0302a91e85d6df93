// Turns the speaker's tone timeline into samples: a square wave whose every
// edge sits at its exact virtual time, rendered band-limited, with the
// filtering of a small speaker. One renderer serves every host.
#pragma once

#include <cstdint>
#include <vector>

#include "clock.h"
#include "speaker.h"

namespace platform {

class SoundRenderer {
 public:
  static constexpr int kDefaultRate = 44100;
  explicit SoundRenderer(int sampleRate = kDefaultRate);

  // Appends the samples from the last call's end up to virtual time `until`.
  // `timeline` holds the speaker states in time order; states before the last
  // call's end that were already consumed may have been dropped from it, but
  // the state in effect at that point must still be there (Speaker::DiscardBefore).
  void Render(const std::vector<ToneState>& timeline, Nanos until, std::vector<std::int16_t>& out);

  int sampleRate() const { return rate_; }
  Nanos renderedUntil() const;

 private:
  int rate_;
  std::int64_t samplesDone_ = 0;
  // (the implementation adds its state here)
};

}  // namespace platform
