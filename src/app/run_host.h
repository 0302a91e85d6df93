// Stands between the machine and the host of a run (window, headless or
// autopilot): the recording gets every input the PC has received before
// anything else happens, so that whatever ends the program, the file replays
// the game up to its trace's last line; a stop signal asks the machine to
// quit at the next retrace or wait; and what the game reports in its trace
// is kept for the run to say more about.
#pragma once

#include "app/game_reports.h"
#include "hosts/common/run_program.h"
#include "hosts/outputs/recording_file.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace app {

class RunHost final : public platform::Host {
 public:
  // `record` is written when open.
  RunHost(platform::Host& inner, platform::Machine& machine, outputs::RecordingFile& record)
      : inner_(inner), machine_(machine), record_(record) {}

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override {
    Turn();
    inner_.OnRetrace(machine, time);
    Turn();
  }
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override {
    Turn();
    platform::Nanos go = inner_.Idle(machine, until);
    Turn();
    return go;
  }
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override {
    inner_.OnVideoModeChange(machine, graphics);
  }
  void OnConsoleOutput(std::string_view cp437) override {
    Record();
    inner_.OnConsoleOutput(cp437);
  }
  void OnTrace(std::string_view line) override {
    Record();
    reports_.Take(line);
    inner_.OnTrace(line);
  }
  void WhileBlocked(platform::Machine& machine) override {
    Turn();
    inner_.WhileBlocked(machine);
  }

  const GameReports& reports() const { return reports_; }

  // The input received since the last turn.
  void Record() {
    if (record_.isOpen()) record_.Write(machine_.TakeRecordedInput());
  }

 private:
  void Turn() {
    Record();
    if (hosts::StopSignal() != 0) machine_.RequestQuit();
  }

  platform::Host& inner_;
  platform::Machine& machine_;
  outputs::RecordingFile& record_;
  GameReports reports_;
};

}  // namespace app
