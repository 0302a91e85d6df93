// Samples per second the sound renderer makes from a busy speaker, rendered
// a few milliseconds at a time as the desktop host does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hosts/common/sound_renderer.h"
#include "platform/speaker.h"

namespace {

using platform::kMicrosecond;
using platform::kMillisecond;
using platform::Nanos;

void ToneOn(platform::Speaker& s, Nanos t, std::uint32_t hz) {
  std::uint32_t d = (platform::kPitHz / hz) & 0xFFFF;
  s.WriteCounter(t, static_cast<std::uint8_t>(d));
  s.WriteCounter(t + kMicrosecond, static_cast<std::uint8_t>(d >> 8));
  s.WriteControl(t + 2 * kMicrosecond, 3);
}

// Ten seconds of play: the falling end tone, chirps, shots and high tones,
// a new tone every few milliseconds.
std::vector<platform::ToneState> BusyTimeline(Nanos length) {
  platform::Speaker s;
  const platform::SpeakerReader all(s);
  s.WriteMode(0, 0xB6);
  std::uint32_t seed = 1;
  Nanos t = kMillisecond;
  while (t < length) {
    seed = seed * 1103515245u + 12345u;
    std::uint32_t pick = (seed >> 8) % 6;
    if (pick == 0) {  // a menu chirp
      ToneOn(s, t, 200);
      ToneOn(s, t + 100 * kMicrosecond, 500);
      s.WriteControl(t + 200 * kMicrosecond, 0);
      t += 15 * kMillisecond;
    } else {
      ToneOn(s, t, 800 + 3250 * pick);  // up to 17050 Hz
      t += 3 * kMillisecond + static_cast<Nanos>(seed % 7) * kMillisecond;
    }
  }
  s.WriteControl(t, 0);
  return {all.Unread().begin(), all.Unread().end()};
}

void BM_RenderBusyTimeline(benchmark::State& state) {
  const Nanos length = 10 * platform::kSecond;
  const std::vector<platform::ToneState> timeline = BusyTimeline(length);
  const Nanos slice = 5 * kMillisecond;
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(hosts::SoundRenderer::kDefaultRate) * 11);
  std::int64_t samples = 0;
  for (auto _ : state) {
    hosts::SoundRenderer renderer;
    out.clear();
    for (Nanos until = slice; until <= length; until += slice) {
      renderer.Render(timeline, until, out);
    }
    benchmark::DoNotOptimize(out.data());
    samples += static_cast<std::int64_t>(out.size());
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_RenderBusyTimeline)->Unit(benchmark::kMillisecond);

}  // namespace
