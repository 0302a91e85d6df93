// Wall-clock cost of one picture of the window scaled on the processor: the
// game's 320 x 200 pixels into the window's size by the sharp bilinear rule,
// at the start size (3.6 x 3 with blends across and down), at an odd size and
// at a whole multiple (nearest: copies only).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hosts/desktop/sharp_scale.h"

namespace {

void BM_SharpScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> source(320 * 200);
  // Neighbours of different colours everywhere, so that every blend is done.
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  }
  std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * h);
  desktop::SharpScaler scaler;
  scaler.SetSize(320, 200, w, h);
  for (auto _ : state) {
    scaler.Scale(source.data(), {0, 0, w, h}, window.data(), w);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_SharpScale)
    ->Args({960, 720})
    ->Args({961, 721})
    ->Args({1280, 1000})
    ->Args({960, 600})
    ->Args({1440, 1080});

}  // namespace
