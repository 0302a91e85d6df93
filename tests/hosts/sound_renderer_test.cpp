// The speaker as heard: pitch, timing of the timer's edges, band-limiting,
// silence, the minimum length of short tones, and incremental rendering.
#include "hosts/common/sound_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/speaker.h"

namespace {

using hosts::SoundRenderer;
using platform::kMicrosecond;
using platform::kMillisecond;
using platform::kPitHz;
using platform::Nanos;
using platform::Speaker;

constexpr int kRate = SoundRenderer::kDefaultRate;
constexpr double kFull = 32767;

std::uint32_t DivisorOf(std::uint32_t hz) {
  return (kPitHz / hz) & 0xFFFF;
}

// The port writes a program makes, replayed onto a real Speaker.
struct Script {
  struct Write {
    Nanos time;
    int port;
    std::uint8_t value;
  };
  std::vector<Write> writes{{0, 0x43, 0xB6}};

  void Divisor(Nanos t, std::uint32_t d) {
    writes.push_back({t, 0x42, static_cast<std::uint8_t>(d & 0xFF)});
    writes.push_back({t + kMicrosecond, 0x42, static_cast<std::uint8_t>(d >> 8)});
  }
  void Control(Nanos t, std::uint8_t v) { writes.push_back({t, 0x61, v}); }
  // As the game sounds a tone: divisor low, high, then gate and speaker on.
  void On(Nanos t, std::uint32_t hz) {
    Divisor(t, DivisorOf(hz));
    Control(t + 2 * kMicrosecond, 3);
  }
  void Off(Nanos t) { Control(t, 0); }

  // Plays the writes with time < until from index `next` on.
  void PlayUntil(Speaker& s, std::size_t& next, Nanos until) const {
    for (; next < writes.size() && writes[next].time < until; ++next) {
      const Write& w = writes[next];
      if (w.port == 0x43) s.WriteMode(w.time, w.value);
      if (w.port == 0x42) s.WriteCounter(w.time, w.value);
      if (w.port == 0x61) s.WriteControl(w.time, w.value);
    }
  }
};

std::vector<std::int16_t> Render(const Script& script, Nanos until, int rate = kRate) {
  Speaker speaker;
  platform::SpeakerReader reader(speaker);
  std::size_t next = 0;
  script.PlayUntil(speaker, next, until);
  SoundRenderer renderer(rate);
  std::vector<std::int16_t> out;
  renderer.Render(reader, until, out);
  return out;
}

std::size_t SampleAt(Nanos t) {
  return static_cast<std::size_t>(t * kRate / 1'000'000'000);
}
double Ms(double samples) {
  return samples * 1000.0 / kRate;
}

// Amplitude of the component at `hz` in samples [from, from + n), Hann
// window, by Goertzel's recurrence.
double Amplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz) {
  static std::vector<double> window;
  if (window.size() != n) {
    window.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
  }
  const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
  double s1 = 0, s2 = 0, wsum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double v = window[i] * s[from + i] + coeff * s1 - s2;
    s2 = s1;
    s1 = v;
    wsum += window[i];
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / wsum;
}

// Positions (in samples, interpolated) where the signal crosses zero.
std::vector<double> ZeroCrossings(const std::vector<std::int16_t>& s, std::size_t from,
                                  std::size_t to) {
  std::vector<double> at;
  for (std::size_t i = from + 1; i < to; ++i) {
    double a = s[i - 1], b = s[i];
    if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) at.push_back(i - 1 + a / (a - b));
  }
  return at;
}

// First and last positions where |signal| crosses `level`, interpolated.
double FirstAbove(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                  double level) {
  for (std::size_t i = from + 1; i < to; ++i) {
    double a = std::abs(s[i - 1]), b = std::abs(s[i]);
    if (a < level && b >= level) return i - 1 + (level - a) / (b - a);
  }
  return -1;
}
double LastAbove(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                 double level) {
  for (std::size_t i = to - 1; i > from; --i) {
    double a = std::abs(s[i - 1]), b = std::abs(s[i]);
    if (a >= level && b < level) return i - 1 + (a - level) / (a - b);
  }
  return -1;
}

int PeakOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak;
}

TEST(SoundRendererTone, PitchAndLengthFollowTheGate) {
  Script script;
  script.On(100 * kMillisecond, 1000);
  script.Off(600 * kMillisecond);
  auto s = Render(script, 800 * kMillisecond);
  ASSERT_EQ(s.size(), SampleAt(800 * kMillisecond));

  const double hz = static_cast<double>(kPitHz) / DivisorOf(1000);
  std::size_t a = SampleAt(200 * kMillisecond), b = SampleAt(500 * kMillisecond);
  auto zc = ZeroCrossings(s, a, b);
  double measured = (zc.size() - 1) / 2.0 / (Ms(zc.back() - zc.front()) / 1000);
  EXPECT_NEAR(measured, hz, 0.5);
  EXPECT_GT(Amplitude(s, a, 8192, hz), 50 * Amplitude(s, a, 8192, 3 * hz / 2));

  int peak = PeakOf(s, a, b);
  EXPECT_GT(peak, 0.35 * kFull);  // about -6 dBFS: loud, well clear of clipping
  EXPECT_LT(peak, 0.6 * kFull);
  double on = FirstAbove(s, 0, s.size(), peak / 2.0);
  double off = LastAbove(s, 0, s.size(), peak / 2.0);
  EXPECT_NEAR(Ms(off - on), 500 - 0.002, 0.05);  // the gate opened 2 us after the first write
}

TEST(SoundRendererTone, HighToneHasNoAliases) {
  Script script;
  script.On(10 * kMillisecond, 17000);
  script.Off(500 * kMillisecond);
  auto s = Render(script, 500 * kMillisecond);
  const double hz = static_cast<double>(kPitHz) / DivisorOf(17000);
  const std::size_t from = SampleAt(100 * kMillisecond), n = 8192;
  double fundamental = Amplitude(s, from, n, hz);

  // Audible, but softer than a mid tone, as through a small cone.
  Script mid;
  mid.On(10 * kMillisecond, 1000);
  auto m = Render(mid, 500 * kMillisecond);
  double reference = Amplitude(m, from, n, static_cast<double>(kPitHz) / DivisorOf(1000));
  EXPECT_GT(fundamental, 0.3 * reference);
  EXPECT_LT(fundamental, 0.9 * reference);

  // The odd harmonics above half the rate would fold back into the audible
  // range (the third to about 7 kHz, the fifth to about 3 kHz).
  for (int harmonic : {3, 5, 7}) {
    double f = std::fmod(harmonic * hz, kRate);
    if (f > kRate / 2.0) f = kRate - f;
    EXPECT_LT(Amplitude(s, from, n, f), 1e-3 * fundamental)
        << "harmonic " << harmonic << " at " << f;
  }
  double loudest = 0;
  for (double f = 100; f < 16000; f += 25) loudest = std::max(loudest, Amplitude(s, from, n, f));
  EXPECT_LT(loudest, 1e-3 * fundamental);
}

TEST(SoundRendererTone, SilenceIsZero) {
  Script never;
  never.Divisor(50 * kMillisecond, 1193);  // a divisor alone makes no sound
  auto s = Render(never, 300 * kMillisecond);
  EXPECT_EQ(PeakOf(s, 0, s.size()), 0);

  Script muted;  // counter running, speaker disconnected
  muted.Divisor(50 * kMillisecond, 1193);
  muted.Control(60 * kMillisecond, 1);
  s = Render(muted, 300 * kMillisecond);
  EXPECT_EQ(PeakOf(s, 0, s.size()), 0);

  Script after;
  after.On(10 * kMillisecond, 200);
  after.Off(100 * kMillisecond);
  after.On(400 * kMillisecond, 500);
  after.Off(401 * kMillisecond + 300 * kMicrosecond);
  s = Render(after, 800 * kMillisecond);
  EXPECT_GT(PeakOf(s, SampleAt(10 * kMillisecond), SampleAt(100 * kMillisecond)), 0.3 * kFull);
  EXPECT_EQ(PeakOf(s, SampleAt(200 * kMillisecond), SampleAt(400 * kMillisecond)), 0);
  EXPECT_EQ(PeakOf(s, SampleAt(600 * kMillisecond), s.size()), 0);
}

TEST(SoundRendererTone, NothingClips) {
  // From the lowest count the timer takes (0 = 65536) to beyond hearing.
  for (std::uint32_t d : {0u, 65535u, 20000u, 5965u, 1193u, 238u, 92u, 70u, 40u, 3u, 1u}) {
    Script script;
    for (int i = 0; i < 4; ++i) {
      Nanos t = i * 400 * kMillisecond;
      script.Divisor(t, d);
      script.Control(t + 2 * kMicrosecond, 3);
      script.Off(t + (100 + 60 * i) * kMillisecond + 777 * kMicrosecond);
    }
    auto s = Render(script, 1700 * kMillisecond);
    EXPECT_LT(PeakOf(s, 0, s.size()), 0.995 * kFull) << "divisor " << d;
  }
}

// A new count written while the counter runs is loaded at the next edge: the
// half-cycle under way keeps its old length.
TEST(SoundRendererTone, NewDivisorTakesEffectAtTheNextEdge) {
  const Nanos open = 100 * kMillisecond;
  const Nanos write = open + 20 * kMillisecond + 250 * kMicrosecond;
  Script script;
  script.Divisor(open - 10 * kMicrosecond, 1193);
  script.Control(open, 3);
  script.Divisor(write - kMicrosecond, 597);  // the high byte lands at `write`
  script.Off(open + 40 * kMillisecond);
  auto s = Render(script, 200 * kMillisecond);

  auto clocks = [](double samples) { return samples * kPitHz / kRate; };
  int peak = PeakOf(s, SampleAt(open), SampleAt(open + 20 * kMillisecond));
  double on = FirstAbove(s, 0, s.size(), peak / 2.0);
  auto zc = ZeroCrossings(s, static_cast<std::size_t>(on) + 1, SampleAt(open + 30 * kMillisecond));
  ASSERT_GT(zc.size(), 50u);
  // Edges of 1193 counts: high for 597, low for 596. The write falls 301
  // counts into the high half that starts at 20 periods; the next edge, 20
  // periods after the first, still comes on time.
  auto first = std::find_if(zc.begin(), zc.end(),
                            [&](double z) { return clocks(z - zc[0]) > 20 * 1193 - 300; });
  ASSERT_NE(first, zc.end());
  EXPECT_NEAR(clocks(*first - zc[0]), 20 * 1193, 3);  // filters shift crossings by a clock or two
  EXPECT_NEAR(clocks(first[-1] - first[-2]), 596.5, 3);
  ASSERT_GT(zc.end() - first, 8);
  for (int i = 1; i <= 8; ++i) EXPECT_NEAR(clocks(first[i] - first[i - 1]), 298.5, 3) << i;
}

// The menus chirp with two tones of 0.1 ms each: each is held for 10 ms, and
// the delay is made up in the silence that follows.
TEST(SoundRendererShortTones, EachToneLastsTenMillisecondsThenCatchesUp) {
  struct Chirp {
    std::uint32_t first, second;
  };
  for (Chirp c : {Chirp{200, 500}, Chirp{500, 200}}) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second << " Hz");
    const Nanos t = 50 * kMillisecond;
    Script tone;
    tone.On(300 * kMillisecond, 1000);
    tone.Off(400 * kMillisecond);
    Script chirp = tone;
    chirp.On(t, c.first);
    chirp.On(t + 100 * kMicrosecond, c.second);
    chirp.Off(t + 200 * kMicrosecond);
    std::sort(chirp.writes.begin(), chirp.writes.end(),
              [](const auto& a, const auto& b) { return a.time < b.time; });
    auto s = Render(chirp, 500 * kMillisecond);

    std::size_t a = SampleAt(t), b = SampleAt(200 * kMillisecond);
    int peak = PeakOf(s, a, b);
    double on = FirstAbove(s, a, b, peak / 2.0);
    double off = LastAbove(s, a, b, peak / 2.0);
    auto zc = ZeroCrossings(s, a, b);
    ASSERT_GT(zc.size(), 4u);
    // The switch: the crossing after which half-cycles have the second length.
    const double firstHalf = kRate / 2.0 / c.first, secondHalf = kRate / 2.0 / c.second;
    double change = -1;
    for (std::size_t i = 1; i + 1 < zc.size(); ++i) {
      if (std::abs(zc[i] - zc[i - 1] - firstHalf) < 0.1 * firstHalf &&
          std::abs(zc[i + 1] - zc[i] - secondHalf) < 0.1 * secondHalf) {
        change = zc[i];
        break;
      }
    }
    ASSERT_GT(change, 0);
    EXPECT_GE(Ms(change - on), 9.9);
    EXPECT_GE(Ms(off - change), 9.9);
    EXPECT_LT(Ms(off - on), 30);

    // Long after, the 1000 Hz tone starts exactly when it would without the chirp.
    auto plain = Render(tone, 500 * kMillisecond);
    std::size_t from = SampleAt(250 * kMillisecond);
    EXPECT_NEAR(FirstAbove(s, from, s.size(), peak / 2.0),
                FirstAbove(plain, from, plain.size(), peak / 2.0), 0.01);
    EXPECT_NEAR(LastAbove(s, from, s.size(), peak / 2.0),
                LastAbove(plain, from, plain.size(), peak / 2.0), 0.01);
  }
}

TEST(SoundRendererShortTones, DelayStaysBounded) {
  // A warble of 0.1 ms tones without a break for a whole second: the delay
  // cannot grow with it.
  Script script;
  for (int i = 0; i < 10000; ++i) {
    Nanos t = 100 * kMillisecond + i * 100 * kMicrosecond;
    script.Divisor(t, i % 2 ? 1193 : 2386);
    if (i == 0) script.Control(t + 2 * kMicrosecond, 3);
  }
  script.Off(1100 * kMillisecond);
  script.On(1300 * kMillisecond, 1000);
  script.Off(1400 * kMillisecond);
  auto s = Render(script, 1500 * kMillisecond);
  int peak = PeakOf(s, SampleAt(100 * kMillisecond), SampleAt(1100 * kMillisecond));
  double end = LastAbove(s, 0, SampleAt(1250 * kMillisecond), peak / 2.0);
  EXPECT_GT(Ms(end), 1100);
  EXPECT_LT(Ms(end), 1100 + SoundRenderer::kMaxStretch / 1e6 + 1);

  Script plain;
  plain.On(1300 * kMillisecond, 1000);
  plain.Off(1400 * kMillisecond);
  auto p = Render(plain, 1500 * kMillisecond);
  std::size_t from = SampleAt(1250 * kMillisecond);
  EXPECT_NEAR(FirstAbove(s, from, s.size(), peak / 2.0), FirstAbove(p, from, p.size(), peak / 2.0),
              0.01);
}

// A host renders a few milliseconds at a time while the game runs, and trims
// the timeline behind the renderer: the samples are the same as in one go.
TEST(SoundRendererIncremental, SlicesEqualOneCall) {
  Script script;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const std::uint32_t tones[] = {200, 500, 800, 1000, 6800, 17000, 30000, 60000};
  Nanos t = 5 * kMillisecond;
  while (t < 1800 * kMillisecond) {
    script.On(t, tones[next(8)]);
    t += next(3) == 0 ? 100 * kMicrosecond : (1 + next(40)) * kMillisecond;
    if (next(3) == 0) {
      script.Off(t);
      t += (1 + next(30)) * kMillisecond;
    }
  }
  script.Off(t);
  const Nanos end = 2 * platform::kSecond;
  auto whole = Render(script, end);
  EXPECT_EQ(whole, Render(script, end));  // the same timeline gives the same samples

  const Nanos steps[] = {
      0, 1, 7 * kMicrosecond, 22'675, 3 * kMillisecond, 14'285'714, 50 * kMillisecond};
  Speaker speaker;
  platform::SpeakerReader reader(speaker);
  SoundRenderer renderer;
  std::vector<std::int16_t> sliced;
  std::size_t written = 0;
  Nanos until = 0;
  while (until < end) {
    until = std::min(end, until + steps[next(7)]);
    script.PlayUntil(speaker, written, until);
    renderer.Render(reader, until, sliced);
    ASSERT_LE(renderer.renderedUntil(), until);
  }
  EXPECT_LT(speaker.kept().size(), 3u);
  ASSERT_EQ(sliced.size(), whole.size());
  EXPECT_EQ(sliced, whole);
}

}  // namespace
