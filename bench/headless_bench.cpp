// How many virtual seconds of a waiting program the headless host runs per
// wall-clock second. The program waits as a menu does: it polls the tick
// count, the vertical retrace and the keyboard buffer, and draws a little
// whenever a tick has passed. Aim: at least 5000 virtual seconds per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "hosts/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

constexpr platform::Nanos kVirtualRun = 60 * platform::kSecond;

std::uint32_t TickCount() {
  return static_cast<std::uint32_t>(pc::PeekWord(0x40, 0x6C) | pc::PeekWord(0x40, 0x6E) << 16);
}

void Menu() {
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  std::uint32_t last = TickCount();
  std::uint16_t x = 0;
  for (;;) {
    while ((pc::InByte(0x3DA) & 8) == 0) {
    }
    while ((pc::InByte(0x3DA) & 8) != 0) {
    }
    std::uint32_t now = TickCount();
    if (now != last) {
      last = now;
      pc::PokeByte(0xA000, static_cast<std::uint16_t>(190 * 320 + x), 15);  // a ticker moves on
      x = static_cast<std::uint16_t>((x + 1) % 320);
    }
    if (pc::PeekWord(0x40, 0x1A) != pc::PeekWord(0x40, 0x1C)) return;
  }
}

void RunMenu(benchmark::State& state, bool withOutputs) {
  std::string wav =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/headless_bench.wav";
  for (auto _ : state) {
    std::ostringstream console;
    outputs::RunOutputs outs;
    headless::HeadlessHost host(console, outs);
    std::string error;
    if (withOutputs && !outs.OpenWav(wav, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    platform::MachineConfig config;
    config.maxTime = kVirtualRun;
    platform::Machine machine(config);
    outs.Listen(machine);
    machine.SetHost(&host);
    pc::Attach(&machine);
    try {
      Menu();
    } catch (const platform::TimeLimitReached&) {
    }
    host.Finish();
    outs.Finish(machine);
    pc::Attach(nullptr);
  }
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) *
                             static_cast<double>(kVirtualRun / platform::kSecond),
                         benchmark::Counter::kIsRate);
  if (withOutputs) std::remove(wav.c_str());
}

void BM_HeadlessMenuWait(benchmark::State& state) {
  RunMenu(state, false);
}
void BM_HeadlessMenuWaitWithWav(benchmark::State& state) {
  RunMenu(state, true);
}

BENCHMARK(BM_HeadlessMenuWait)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessMenuWaitWithWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
