// Screenshots asked for at virtual times: each is the picture of the first
// retrace at or after its time, written as a PNG file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/common/script.h"
#include "platform/clock.h"
#include "platform/vga.h"

namespace platform {
class Machine;
}

namespace outputs {

class Screenshots {
 public:
  Screenshots();

  void Add(const hosts::ScreenshotRequest& request);
  // Takes those due at the retrace at `time`; one message for each file that
  // could not be written.
  void OnRetrace(platform::Machine& machine, platform::Nanos time,
                 std::vector<std::string>& problems);
  // One message for each screenshot whose time the run never reached.
  void Finish(std::vector<std::string>& problems);

 private:
  std::vector<hosts::ScreenshotRequest> requests_;  // in time order
  std::size_t next_ = 0;
  std::unique_ptr<platform::Picture> picture_;
};

}  // namespace outputs
