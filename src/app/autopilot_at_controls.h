// Puts the autopilot at the controls of any host: it sees the game's trace
// and, whenever the machine waits, presses what the screen asks for before
// the host waits on.
#pragma once

#include "autopilot/autopilot.h"
#include "platform/host.h"

namespace app {

class AutopilotAtControls final : public platform::Host {
 public:
  AutopilotAtControls(platform::Host& inner, autopilot::Autopilot& pilot)
      : inner_(inner), pilot_(pilot) {}

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override {
    inner_.OnRetrace(machine, time);
  }
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override {
    return inner_.Idle(machine, pilot_.Idle(until));
  }
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override {
    inner_.OnVideoModeChange(machine, graphics);
  }
  void OnConsoleOutput(std::string_view cp437) override { inner_.OnConsoleOutput(cp437); }
  void OnTrace(std::string_view line) override {
    pilot_.OnTrace(line);
    inner_.OnTrace(line);
  }
  void WhileBlocked(platform::Machine& machine) override { inner_.WhileBlocked(machine); }

 private:
  platform::Host& inner_;
  autopilot::Autopilot& pilot_;
};

}  // namespace app
