// How long the autopilot's planner takes to plan a shipped level from its
// first frame to its end, apart from the game around it: level 1 is a way
// through open passages, the later ones have targets to shoot away first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "autopilot/level_text.h"
#include "autopilot/planner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLevelsDir = fs::path(__FILE__).parent_path().parent_path() / "levels";

// The state of the first frame of a level, as the game leaves it.
std::optional<autopilot::FlightStart> LevelStart(int level, std::string& error) {
  auto text = autopilot::ReadLevelFile(
      (kLevelsDir / ("level" + std::to_string(level) + ".txt")).string(), error);
  if (!text) return std::nullopt;
  autopilot::FlightStart start;
  start.scrollPos = 1;
  start.map.rowCount = static_cast<std::uint16_t>(text->rows.size());
  for (std::size_t row = 0; row < text->rows.size(); ++row) {
    for (std::size_t column = 0; column < text->rows[row].size(); ++column) {
      start.map.Cell(static_cast<int>(row) + 1, static_cast<int>(column) + 1) =
          text->rows[row][column];
    }
  }
  return start;
}

void BM_PlanLevelFromItsStart(benchmark::State& state) {
  std::string error;
  const auto start = LevelStart(static_cast<int>(state.range(0)), error);
  if (!start) {
    state.SkipWithError(error.c_str());
    return;
  }
  int shots = 0;
  for (auto _ : state) {
    // A planner of its own each time: nothing kept from an earlier plan.
    autopilot::Planner planner;
    if (!planner.Plan(*start)) {
      state.SkipWithError("no way through the level");
      return;
    }
    shots = planner.plannedShots();
    benchmark::DoNotOptimize(shots);
  }
  state.counters["shots"] = shots;
}
BENCHMARK(BM_PlanLevelFromItsStart)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
