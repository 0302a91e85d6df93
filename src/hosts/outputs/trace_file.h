// The game's trace as JSON Lines in a file, each line written whole as it
// comes, so that a program ended from outside leaves a trace of whole lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace outputs {

class TraceFile {
 public:
  TraceFile() = default;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  // Creates the file; false with `error` when it cannot be.
  bool Open(const std::string& path, std::string& error);
  // One line, without its line end. False, once, with `error` at the first
  // write that fails; the lines after it are not written.
  bool Write(std::string_view line, std::string& error);
  // Closes the file; false with `error` when that fails after every write went well.
  bool Close(std::string& error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};

}  // namespace outputs
