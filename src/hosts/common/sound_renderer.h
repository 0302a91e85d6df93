// Turns the speaker's tone timeline into samples: a square wave whose every
// edge sits at its exact virtual time, rendered band-limited, with the
// filtering of a small speaker. One renderer serves every host.
//
// The timer chip: channel 2 runs in mode 3. When the gate opens the output
// goes high and the counter loads the divisor; the output stays high for
// ceil(d/2) and low for floor(d/2) input clocks. A divisor written while the
// counter runs is loaded at the next edge. The speaker moves only while gate
// and speaker bit are both on; otherwise the cone rests at the centre.
//
// Short tones: the game's menus chirp with tones of a tenth of a millisecond,
// far too short to hear. Every tone is held for at least kMinTone; what
// follows is delayed, and the delay is caught up in the next silence (the
// first kKeptGap of a silence is kept, so separate sounds stay separate). The
// delay never exceeds kMaxStretch; a tone that starts with no delay owed is
// rendered exactly in time.
//
// Latency: each edge is a windowed-sinc step reaching kHalfWidth samples to
// either side, so the signal at sample n is the speaker at time
// n / rate - kHalfWidth / rate (0.73 ms at 44100 Hz). Render(until) always
// delivers every sample up to `until` and needs nothing beyond it; the only
// other delay is the stretching of short tones above (at most kMaxStretch).
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace hosts {

using platform::kMillisecond;
using platform::Nanos;
using platform::ToneState;

class SoundRenderer {
 public:
  static constexpr int kDefaultRate = 44100;
  static constexpr Nanos kMinTone = 10 * kMillisecond;
  static constexpr Nanos kMaxStretch = 30 * kMillisecond;
  static constexpr Nanos kKeptGap = 5 * kMillisecond;
  static constexpr int kHalfWidth = 32;  // samples of the band-limited step either side of an edge

  explicit SoundRenderer(int sampleRate = kDefaultRate);

  // Appends the samples from the last call's end up to virtual time `until`
  // (samples n with n / rate < until), from the speaker's states that
  // `reader` has not passed, and passes them: the renderer keeps its own copy
  // of every state before `until` that it has not played yet. Pass at most
  // the machine's current time, before which the timeline is complete.
  void Render(platform::SpeakerReader& reader, Nanos until, std::vector<std::int16_t>& out);
  // The same from states in time order that hold, from the last call's
  // `until` on, every state before this `until`.
  void Render(std::span<const ToneState> timeline, Nanos until, std::vector<std::int16_t>& out);

  int sampleRate() const { return rate_; }
  // The virtual time of the first sample not rendered yet, rounded down.
  Nanos renderedUntil() const;

 private:
  // Rendered time in exact units: one nanosecond is kPitHz units, one input
  // clock of the timer is 10^9 units, so every edge lands on an integer.
  __extension__ typedef __int128 Exact;

  struct Placement {
    Exact time;   // when the state takes effect in rendered time
    Exact delay;  // rendered minus virtual time from then on
  };

  Placement Place(const ToneState& s) const;
  void Apply(const ToneState& s, const Placement& p);
  void Edge();
  bool Inaudible(std::uint32_t divisor) const;
  double Level() const;
  void Emit(Exact t, double level);
  void AddStep(Exact t, double delta);
  void ProcessBefore(std::int64_t sampleEnd);
  bool PositionBefore(Exact t, std::int64_t sample) const;
  std::int16_t Output(std::int64_t n);
  bool AtRest() const;

  int rate_;
  std::int64_t samplesDone_ = 0;

  // States copied from the timeline and not yet played; seenUntil_ is the
  // virtual time before which every state has been copied.
  std::deque<ToneState> queue_;
  Nanos seenUntil_ = 0;

  // The speaker as last applied, and the timer's channel 2.
  ToneState cur_;
  std::uint32_t divisor_ = 65536;  // the count the running counter reloads
  std::uint32_t pending_ = 65536;  // written, loaded at the next edge
  bool high_ = true;
  Exact nextEdge_ = 0;

  // Stretching of short tones.
  Exact delay_ = 0;
  Exact toneStart_ = 0;      // when the pitch heard now (or about to be) began
  Exact silenceStartV_ = 0;  // virtual time the current silence began
  Exact silenceDelay_ = 0;   // the delay owed when it began

  // Band-limited steps: the ideal level changes and their corrections, per
  // sample, in a ring ahead of the output.
  double level_ = 0;     // ideal level after the last emitted step
  double outLevel_ = 0;  // ideal level at the output position
  std::vector<double> steps_;
  std::vector<double> residue_;
  std::int64_t lastStepSample_ = -1;  // the last sample a step or its correction reaches

  // The speaker: one-pole low-pass (cone) and high-pass (no DC), bilinear.
  double lpB_ = 0, lpA_ = 0, hpB_ = 0, hpA_ = 0;
  double lpX_ = 0, lpY_ = 0, hpX_ = 0, hpY_ = 0;
};

}  // namespace hosts
