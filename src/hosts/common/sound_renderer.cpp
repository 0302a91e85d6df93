#include "sound_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hosts {

using platform::kPitHz;
using platform::kSecond;
using platform::Wide;

namespace {

constexpr int kPhases = 128;  // steps of the correction table between two samples
constexpr int kSpan = 2 * SoundRenderer::kHalfWidth;
constexpr int kRing = 512;  // samples of steps and corrections held ahead
constexpr std::int64_t kChunk = 256;
static_assert(kChunk + kSpan + 1 < kRing);

// Level of a full square wave: 27/64 (-7.5 dBFS); with the overshoot of its
// edges a mid tone peaks near -6 dBFS, and even the lowest tone, whose edges
// pass the high-pass nearly whole, stays below full scale. Levels are
// multiples of 2^-24, so their sums are exact.
constexpr double kAmplitude = 27.0 / 64.0;
constexpr double kLevelGrain = 1.0 / (1 << 24);

constexpr double kKernelCutoff = 0.44;  // of the sample rate: 19.4 kHz at 44100 Hz
constexpr double kConeHz = 12000;       // low-pass of the speaker cone
constexpr double kDcHz = 20;            // high-pass: a small speaker moves no air at DC

constexpr std::int64_t kUnitsPerClock = kSecond;  // exact units: 1 ns = kPitHz units
constexpr double kTiny = 1e-15;

// Mode 3: high for ceil(d/2) input clocks, low for floor(d/2).
std::uint32_t HalfClocks(bool high, std::uint32_t d) {
  std::uint32_t n = high ? (d + 1) / 2 : d / 2;
  return n == 0 ? 1 : n;
}

double Flush(double v) {
  return std::fabs(v) < kTiny ? 0.0 : v;
}

// Correction of an ideal unit step at 0 to a band-limited one: a
// Blackman-windowed sinc integrated, minus the ideal step. Row p holds
// x = m + p / kPhases for m = -kHalfWidth .. kHalfWidth - 1. The same for
// every renderer and rate: made once, when the first edge needs it.
const std::vector<double>& StepTable() {
  static const std::vector<double> table = [] {
    constexpr int kHalfWidth = SoundRenderer::kHalfWidth;
    constexpr int kSub = 8;
    const int points = kSpan * kPhases * kSub;
    const double dx = 1.0 / (kPhases * kSub);
    auto kernel = [](double x) {
      const double h = kHalfWidth;
      double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / h) +
                 0.08 * std::cos(2 * std::numbers::pi * x / h);
      double u = 2 * kKernelCutoff * x;
      double sinc = u == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
      return 2 * kKernelCutoff * sinc * w;
    };
    std::vector<double> integral(kSpan * kPhases + 1, 0.0);
    double sum = 0;
    double prev = kernel(-kHalfWidth);
    for (int i = 1; i <= points; ++i) {
      double v = kernel(-kHalfWidth + i * dx);
      sum += (prev + v) * dx / 2;
      prev = v;
      if (i % kSub == 0) integral[i / kSub] = sum;
    }
    std::vector<double> t(static_cast<std::size_t>(kPhases + 1) * kSpan, 0.0);
    for (int p = 0; p <= kPhases; ++p) {
      for (int j = 0; j < kSpan; ++j) {
        int m = j - kHalfWidth;
        double b = integral[static_cast<std::size_t>(j * kPhases + p)] / sum;
        t[static_cast<std::size_t>(p * kSpan + j)] = b - (m >= 0 ? 1.0 : 0.0);
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

SoundRenderer::SoundRenderer(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : kDefaultRate) {
  steps_.assign(kRing, 0.0);
  residue_.assign(kRing, 0.0);

  // Bilinear one-pole filters.
  double k = std::tan(std::numbers::pi * std::min(kConeHz, 0.45 * rate_) / rate_);
  lpB_ = k / (1 + k);
  lpA_ = (k - 1) / (k + 1);
  k = std::tan(std::numbers::pi * kDcHz / rate_);
  hpB_ = 1 / (1 + k);
  hpA_ = (k - 1) / (k + 1);
}

Nanos SoundRenderer::renderedUntil() const {
  return static_cast<Nanos>(static_cast<Wide>(samplesDone_) * kSecond / rate_);
}

// When a state takes effect in rendered time. A change to what is heard while
// a tone sounds waits until that tone has lasted kMinTone (within kMaxStretch
// of its virtual time); in a silence the owed delay is given back after the
// first kKeptGap.
SoundRenderer::Placement SoundRenderer::Place(const ToneState& s) const {
  const Exact v = static_cast<Exact>(s.time) * kPitHz;
  if (cur_.sounding()) {
    bool audible = !s.sounding() || s.divisor != pending_;
    if (!audible) return {v + delay_, delay_};
    Exact held = std::min(toneStart_ + static_cast<Exact>(kMinTone) * kPitHz,
                          v + static_cast<Exact>(kMaxStretch) * kPitHz);
    Exact t = std::max(v + delay_, held);
    return {t, t - v};
  }
  Exact cut = std::max<Exact>(0, v - silenceStartV_ - static_cast<Exact>(kKeptGap) * kPitHz);
  Exact d = std::max<Exact>(0, silenceDelay_ - cut);
  return {v + d, d};
}

void SoundRenderer::Apply(const ToneState& s, const Placement& p) {
  const bool was = cur_.sounding();
  const bool audible = was ? (!s.sounding() || s.divisor != pending_) : s.sounding();
  if (s.gate && !cur_.gate) {  // the counter loads the divisor, output high
    divisor_ = pending_ = s.divisor;
    high_ = true;
    nextEdge_ = p.time + static_cast<Exact>(HalfClocks(true, divisor_)) * kUnitsPerClock;
  } else {
    pending_ = s.divisor;  // a running counter loads it at the next edge
    if (!s.gate) divisor_ = s.divisor;
  }
  cur_ = s;
  delay_ = p.delay;
  if (s.sounding() && audible) toneStart_ = pending_ != divisor_ ? nextEdge_ : p.time;
  if (was && !s.sounding()) {
    silenceStartV_ = static_cast<Exact>(s.time) * kPitHz;
    silenceDelay_ = delay_;
  }
  Emit(p.time, Level());
}

void SoundRenderer::Edge() {
  const Exact t = nextEdge_;
  high_ = !high_;
  divisor_ = pending_;
  nextEdge_ += static_cast<Exact>(HalfClocks(high_, divisor_)) * kUnitsPerClock;
  Emit(t, Level());
}

// A tone at or above half the sample rate.
bool SoundRenderer::Inaudible(std::uint32_t d) const {
  return d < 2 || static_cast<std::int64_t>(d) * rate_ <= 2 * kPitHz;
}

double SoundRenderer::Level() const {
  if (!cur_.sounding()) return 0;
  if (Inaudible(divisor_)) {  // nothing of it is left but its mean
    std::uint32_t d = divisor_;
    double mean = kAmplitude * (HalfClocks(true, d) - static_cast<double>(d / 2)) / d;
    return std::round(mean / kLevelGrain) * kLevelGrain;
  }
  return high_ ? kAmplitude : -kAmplitude;
}

void SoundRenderer::Emit(Exact t, double level) {
  if (level == level_) return;
  AddStep(t, level - level_);
  level_ = level;
}

void SoundRenderer::AddStep(Exact t, double delta) {
  const Exact perSecond = static_cast<Exact>(kPitHz) * kSecond;
  const Exact num = t * rate_;
  const std::int64_t whole = static_cast<std::int64_t>(num / perSecond);
  const Exact rem = num % perSecond;
  // The step sits kHalfWidth samples late so that its correction starts no
  // earlier than the step's own time: cell is the first sample at or after it.
  const std::int64_t cell = whole + kHalfWidth + (rem > 0 ? 1 : 0);
  const double f =
      rem > 0 ? static_cast<double>(perSecond - rem) / static_cast<double>(perSecond) : 0.0;
  double phase = f * kPhases;
  int i = std::min(static_cast<int>(phase), kPhases - 1);
  double w = phase - i;
  const double* row0 = &StepTable()[static_cast<std::size_t>(i * kSpan)];
  const double* row1 = row0 + kSpan;
  steps_[static_cast<std::size_t>(cell & (kRing - 1))] += delta;
  std::int64_t first = cell - kHalfWidth;
  lastStepSample_ = std::max(lastStepSample_, first + kSpan - 1);
  for (int j = 0; j < kSpan; ++j) {
    double r = row0[j] + w * (row1[j] - row0[j]);
    residue_[static_cast<std::size_t>((first + j) & (kRing - 1))] += delta * r;
  }
}

// Whether rendered time t falls before sample `sample`.
bool SoundRenderer::PositionBefore(Exact t, std::int64_t sample) const {
  return t * rate_ < static_cast<Exact>(sample) * kPitHz * kSecond;
}

// Plays states and edges, in time order, up to the sample position
// `sampleEnd`: then every step that reaches a sample before sampleEnd is in.
void SoundRenderer::ProcessBefore(std::int64_t sampleEnd) {
  for (;;) {
    Placement p{};
    const bool haveState = !queue_.empty();
    if (haveState) {
      p = Place(queue_.front());
      if (!cur_.gate || p.time <= nextEdge_) {
        if (!PositionBefore(p.time, sampleEnd)) return;
        Apply(queue_.front(), p);
        queue_.pop_front();
        continue;
      }
    }
    if (!cur_.gate || !PositionBefore(nextEdge_, sampleEnd)) return;
    if (Inaudible(divisor_) && pending_ == divisor_) {
      // Whole periods of an inaudible tone change nothing: skip them.
      const Exact perSecond = static_cast<Exact>(kPitHz) * kSecond;
      Exact limit = (static_cast<Exact>(sampleEnd) * perSecond + rate_ - 1) / rate_;
      if (haveState) limit = std::min(limit, p.time);
      const Exact period = static_cast<Exact>(divisor_) * kUnitsPerClock;
      if (nextEdge_ + period < limit) {
        nextEdge_ += (limit - nextEdge_) / period * period;
        continue;
      }
    }
    Edge();
  }
}

// Nothing sounds and the filters have settled: a sample without a step is 0
// and leaves them so.
bool SoundRenderer::AtRest() const {
  return outLevel_ == 0 && lpX_ == 0 && lpY_ == 0 && hpX_ == 0 && hpY_ == 0;
}

std::int16_t SoundRenderer::Output(std::int64_t n) {
  std::size_t c = static_cast<std::size_t>(n & (kRing - 1));
  outLevel_ += steps_[c];
  double x = outLevel_ + residue_[c];
  steps_[c] = 0;
  residue_[c] = 0;
  double lp = Flush(lpB_ * (x + lpX_) - lpA_ * lpY_);
  lpX_ = x;
  lpY_ = lp;
  double hp = Flush(hpB_ * (lp - hpX_) - hpA_ * hpY_);
  hpX_ = lp;
  hpY_ = hp;
  double s = std::clamp(hp * 32767.0, -32767.0, 32767.0);
  return static_cast<std::int16_t>(std::lround(s));
}

void SoundRenderer::Render(platform::SpeakerReader& reader, Nanos until,
                           std::vector<std::int16_t>& out) {
  Render(reader.Unread(), until, out);
  reader.Passed(seenUntil_);
}

void SoundRenderer::Render(std::span<const ToneState> timeline, Nanos until,
                           std::vector<std::int16_t>& out) {
  if (until > seenUntil_) {
    auto from = std::lower_bound(timeline.begin(), timeline.end(), seenUntil_,
                                 [](const ToneState& s, Nanos t) { return s.time < t; });
    for (auto it = from; it != timeline.end() && it->time < until; ++it) queue_.push_back(*it);
    seenUntil_ = until;
  }
  if (until < 0) return;
  const std::int64_t total = static_cast<std::int64_t>(static_cast<Wide>(until) * rate_ / kSecond);
  while (samplesDone_ < total) {
    std::int64_t end = std::min(total, samplesDone_ + kChunk);
    ProcessBefore(end);
    for (; samplesDone_ < end; ++samplesDone_) {
      if (samplesDone_ > lastStepSample_ && AtRest()) {
        // Silence with the speaker at rest and no step ahead: every sample is 0.
        out.insert(out.end(), static_cast<std::size_t>(end - samplesDone_), 0);
        samplesDone_ = end;
        break;
      }
      out.push_back(Output(samplesDone_));
    }
  }
}

}  // namespace hosts
