#include "game_run.h"

#include "game/main_sequence.h"
#include "hosts/common/run_program.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace autopilot {

namespace {

// The host of a game run in this process (rotorflug-level check, the
// autopilot's tests): nothing is seen or heard, and the autopilot reads the
// trace and plays whenever the machine waits.
class LevelCheckHost final : public platform::Host {
 public:
  LevelCheckHost(platform::Machine& machine, const GameRunOptions& options, GameRun& run)
      : machine_(machine), options_(options), run_(run), autopilot_(machine, options.name) {}

  void OnRetrace(platform::Machine&, platform::Nanos) override {}
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override {
    return autopilot_.Idle(until);
  }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view cp437) override { run_.console.append(cp437); }
  void OnTrace(std::string_view line) override {
    if (line.find("\"event\":\"screen\"") != std::string_view::npos) {
      run_.screens.emplace_back(line);
      // Enough levels flown: the result screen of the last one ends the run.
      if (options_.stopAfterLevels > 0 &&
          line.find("\"name\":\"result\"") != std::string_view::npos &&
          static_cast<int>(autopilot_.levels().size()) >= options_.stopAfterLevels) {
        autopilot_.OnTrace(line);
        machine_.RequestQuit();
        stopped_ = true;
        return;
      }
    }
    autopilot_.OnTrace(line);
  }

  const Autopilot& autopilot() const { return autopilot_; }
  bool stopped() const { return stopped_; }

 private:
  platform::Machine& machine_;
  const GameRunOptions& options_;
  GameRun& run_;
  Autopilot autopilot_;
  bool stopped_ = false;
};

}  // namespace

GameRun RunGameWithAutopilot(const GameRunOptions& options) {
  GameRun run;
  platform::MachineConfig config;
  config.joystick = true;
  std::string dir = options.dataDir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  config.programPath = dir + "rotorflug";
  config.maxTime = options.maxTime;
  platform::Machine machine(config);
  LevelCheckHost host(machine, options, run);
  machine.SetHost(&host);
  hosts::ProgramResult result = hosts::RunProgram(machine, [] { RunGame(); });
  run.timedOut = result.timedOut;
  if (!result.timedOut) run.exitCode = host.stopped() ? -1 : result.code;
  machine.SetHost(nullptr);
  run.levels = host.autopilot().levels();
  return run;
}

}  // namespace autopilot
