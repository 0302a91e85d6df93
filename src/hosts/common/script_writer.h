// Writes input events as a script that the parser reads back to the same
// events at the same virtual times (to the nanosecond).
#pragma once

#include <string>
#include <vector>

#include "hosts/common/recording.h"
#include "platform/input.h"

namespace hosts {

// The script's first line, and the line of one event (with its line end);
// an event no script line can express becomes a comment.
std::string FormatScriptHeader();
std::string FormatScriptLine(const platform::InputEvent& event);

// A recording written as the game goes: its header once the game's start is
// known, then each event as a whole line the moment it is caught up with,
// straight to the file, and the game's final moment at its end. Whatever ends
// the program, the file is a script of every input written until then.
class ScriptRecorder {
 public:
  ScriptRecorder() = default;
  ScriptRecorder(const ScriptRecorder&) = delete;
  ScriptRecorder& operator=(const ScriptRecorder&) = delete;
  ~ScriptRecorder();

  // Creates the file; false with `error` when it cannot be.
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  // The recording's header (FormatRecordingHeader), before any event.
  void Start(const std::string& header) { Put(header); }
  // The game's final moment, the last line.
  void End(const RecordingEnd& end) { Put(FormatRecordingEnd(end)); }
  // Writes `events`, the input received since the last call, in order.
  void Write(const std::vector<platform::InputEvent>& events);
  // Closes the file. False with `error` when any write failed.
  bool Close(std::string& error);

 private:
  void Put(const std::string& line);

  int fd_ = -1;
  std::string path_;
  int errno_ = 0;  // why the first write failed
};

// A virtual time as the script writes it: milliseconds with up to six decimals.
std::string FormatScriptTime(platform::Nanos t);

// A time in whole `unit`s with as many decimals as it needs (none when whole):
// FormatDecimal(2500 ms, kSecond) is "2.5". The unit is a power of ten.
std::string FormatDecimal(platform::Nanos t, platform::Nanos unit);

}  // namespace hosts
