// What a run writes besides what the player sees and hears: the trace, the
// screenshots at their times and the sound as a WAV. The same for the
// headless host and the window, which hand it each retrace and trace line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/script.h"
#include "hosts/outputs/screenshots.h"
#include "hosts/outputs/sound_file.h"
#include "hosts/outputs/trace_file.h"
#include "platform/clock.h"

namespace platform {
class Machine;
}

namespace outputs {

class RunOutputs {
 public:
  // Created before the run; false with `error` when they cannot be.
  bool OpenTrace(const std::string& path, std::string& error);
  bool OpenWav(const std::string& path, std::string& error);
  void AddScreenshot(const hosts::ScreenshotRequest& request);
  // The machine whose speaker the WAV is of, as it starts.
  void Listen(platform::Machine& machine) { sound_.Listen(machine); }

  void OnRetrace(platform::Machine& machine, platform::Nanos time);
  void OnTrace(std::string_view line);

  // Ends the run at the machine's time: the rest of the sound, the files
  // closed. Returns one message for every output that could not be written
  // and every screenshot whose time the run never reached.
  std::vector<std::string> Finish(platform::Machine& machine);
  // An output could not be written (among Finish's messages).
  bool writeFailed() const { return writeFailed_; }

 private:
  void Failed(std::string problem);

  TraceFile trace_;
  Screenshots screenshots_;
  SoundFile sound_;
  std::vector<std::string> problems_;
  bool writeFailed_ = false;
};

}  // namespace outputs
