// The one place where the emulated PC meets the world. A host presents the
// picture, plays the speaker, delivers input and holds the clock to real time
// (or not). The machine calls it; it never calls game code.
#pragma once

#include <string>
#include <string_view>

#include "clock.h"

namespace platform {

class Machine;

class Host {
 public:
  virtual ~Host() = default;

  // A vertical retrace has begun at `time`; the picture latched now is what a
  // monitor shows for this frame (Machine::RenderPicture gives it).
  virtual void OnRetrace(Machine& machine, Nanos time) = 0;

  // The program polls without change and nothing it can see changes before
  // `until`. A real-time host sleeps until real time reaches `until` or input
  // arrives, queues that input (Machine::QueueInput) at the virtual time it
  // returns, and returns the time to go on at: from Machine::Now() up to
  // `until`. A headless host returns `until`.
  virtual Nanos Idle(Machine& machine, Nanos until) = 0;

  // The display switched between text mode and graphics.
  virtual void OnVideoModeChange(Machine& machine, bool graphics) = 0;

  // Bytes the program writes to the console (code page 437, DOS line ends).
  virtual void OnConsoleOutput(std::string_view cp437) = 0;

  // One line of the game's trace (a complete JSON object without line end).
  virtual void OnTrace(std::string_view line) = 0;

  // The program waits outside the PC (for a lock another copy holds), in
  // real time: a host keeps its window alive and may ask it to quit.
  virtual void WhileBlocked(Machine&) {}
  // The program holds the lock `path` (held), or is about to let it go.
  virtual void OnLock(Machine&, const std::string& /*path*/, bool /*held*/) {}
};

}  // namespace platform
