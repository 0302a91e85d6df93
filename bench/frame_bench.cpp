// The cost of one frame of play on the emulated PC, against the floor of
// simply writing the bytes it writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/collision.h"
#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "game/main_sequence.h"
#include "graphics/video.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// A level of solid rock with a row of targets, the helicopter tilted and all
// twenty shots in flight: the most a frame ever draws.
struct FullFrame {
  platform::Machine machine;
  FlightState flight;

  FullFrame() {
    pc::Attach(&machine);
    ResetAllGlobals();
    PrepareGameImages();
    InitModeX();
    SetDrawPage(1);
    LevelMap.rowCount = 200;
    for (int row = 1; row <= kMapRows; ++row) {
      for (int col = 1; col <= kMapColumns; ++col) {
        LevelMap.Cell(row, col) = row % 5 == 0 ? kIntactTarget : kSolid;
      }
    }
    for (int i = 0; i < 200; ++i) PushStar();
    flight.steer = 60;
    flight.scrollPos = 1234;
  }
  ~FullFrame() { pc::Attach(nullptr); }

  void Frame() {
    for (int s = 0; s < kShotSlots; ++s)
      flight.shots[s] = {static_cast<std::uint16_t>(10 + 15 * s),
                         static_cast<std::uint16_t>(9 * s)};
    ClearDrawPage();
    DrawPlayfield(flight);
    DrawHelicopter(flight, 0);
    benchmark::DoNotOptimize(CheckCollisions(flight));
  }
};

using Clock = std::chrono::steady_clock;

// The memory-bandwidth floor: the bytes a full frame writes, each once, at
// the speed of memset. A frame clears its 64000-byte page and then draws a
// screen of tiles over it, another 64000 bytes, into the same page.
constexpr std::size_t kFrameBytes = 2 * 4 * kPageSize;
void WriteFrameBytes(std::vector<std::uint8_t>& page, std::uint8_t v) {
  std::memset(page.data(), 0, page.size());
  benchmark::ClobberMemory();
  std::memset(page.data(), v, page.size());
  benchmark::ClobberMemory();
}

// The floor in nanoseconds, timed here beside the frame: the best of a few batches.
double FrameFloorNanos() {
  std::vector<std::uint8_t> page(4 * kPageSize);
  constexpr int kBatch = 20000;
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) WriteFrameBytes(page, static_cast<std::uint8_t>(i | 1));
    std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / kBatch);
  }
  return best;
}

// Reports the frame, the floor timed beside it and the frame as a multiple of
// the floor ("x_floor").
void BM_FrameOfPlay(benchmark::State& state) {
  FullFrame f;
  auto start = Clock::now();
  for (auto _ : state) f.Frame();
  std::chrono::duration<double, std::nano> took = Clock::now() - start;
  const double frame = took.count() / static_cast<double>(state.iterations());
  const double floor = FrameFloorNanos();
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_ns"] = frame;
  state.counters["floor_ns"] = floor;
  state.counters["x_floor"] = frame / floor;
}
BENCHMARK(BM_FrameOfPlay);

void BM_FrameBytesFloor(benchmark::State& state) {
  std::vector<std::uint8_t> page(4 * kPageSize);
  std::uint8_t v = 0;
  for (auto _ : state) WriteFrameBytes(page, ++v);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK(BM_FrameBytesFloor);

}  // namespace

BENCHMARK_MAIN();
