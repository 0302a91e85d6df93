// The host of --headless: no window and no sound device, the PC runs on
// virtual time as fast as it can. Console output goes to a stream as UTF-8
// text; the trace, the screenshots and the WAV go to the run's outputs.
#pragma once

#include <ostream>
#include <string_view>

#include "hosts/common/console.h"
#include "hosts/outputs/run_outputs.h"
#include "platform/host.h"

namespace headless {

class HeadlessHost final : public platform::Host {
 public:
  HeadlessHost(std::ostream& console, outputs::RunOutputs& outputs)
      : console_(console), outputs_(outputs) {}
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // The console's last bytes, at the run's end.
  void Finish();

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override {
    outputs_.OnRetrace(machine, time);
  }
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override { outputs_.OnTrace(line); }

 private:
  std::ostream& console_;
  hosts::ConsoleDecoder decoder_;
  outputs::RunOutputs& outputs_;
};

}  // namespace headless
