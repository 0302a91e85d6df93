/*
 * Appends trace lines to a file through stdio; with no file open, Write and Close do nothing and
 * return true.
 */
#include "trace_file.h"

#include <cerrno>

#include "hosts/common/printable.h"

namespace outputs {

TraceFile::~TraceFile() {
  if (file_) std::fclose(file_);
}

bool TraceFile::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = hosts::CannotWrite(path, errno);
    return false;
  }
  path_ = path;
  return true;
}

bool TraceFile::Write(std::string_view line, std::string& error) {
  if (!file_ || failed_) return true;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
      std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
    failed_ = true;
    error = hosts::CannotWrite(path_, errno);
    return false;
  }
  return true;
}

bool TraceFile::Close(std::string& error) {
  if (!file_) return true;
  const bool closed = std::fclose(file_) == 0;
  // Cleared even when fclose fails: the stream is gone either way, and the destructor must not
  // close it again.
  file_ = nullptr;
  // After a failed write this returns true, because Write has already handed out the error.
  if (!closed && !failed_) {
    error = hosts::CannotWrite(path_, errno);
    return false;
  }
  return true;
}

}  // namespace outputs
