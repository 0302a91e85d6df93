// The recording a run writes under --record.
#pragma once

#include <string>
#include <vector>

#include "hosts/common/recording.h"
#include "platform/input.h"

namespace outputs {

// A recording written as the game goes: its header once the game's start is
// known, then each event as a whole line the moment it is caught up with,
// straight to the file, and the game's final moment at its end. Whatever ends
// the program, the file is a script of every input written until then.
class RecordingFile {
 public:
  RecordingFile() = default;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  ~RecordingFile();

  // Creates the file; false with `error` when it cannot be.
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  // The recording's header (FormatRecordingHeader), before any event.
  void Start(const std::string& header) { Put(header); }
  // The game's final moment, the last line.
  void End(const hosts::RecordingEnd& end) { Put(hosts::FormatRecordingEnd(end)); }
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

}  // namespace outputs
