/*
 * Appends script lines to a file descriptor, with no buffer in between. Put drops lines while no
 * file is open and after the first failure, so a fault in the middle leaves no gap followed by
 * later events. The writing calls return nothing: the first error is kept in errno_ until Close
 * reports it.
 */
#include "recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hosts/common/printable.h"
#include "hosts/common/script_writer.h"

namespace outputs {

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordingFile::Open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = hosts::CannotWrite(path, errno);
    return false;
  }
  path_ = path;
  return true;
}

void RecordingFile::Write(const std::vector<platform::InputEvent>& events) {
  for (const platform::InputEvent& e : events) Put(hosts::FormatScriptLine(e));
}

// One line in one write: the file never ends inside a line the kernel has.
void RecordingFile::Put(const std::string& line) {
  if (fd_ < 0 || errno_ != 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    // A write may take only part of the line; the loop goes on from `done`.
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it counts as EIO rather than looping for ever.
      errno_ = n < 0 ? errno : EIO;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

bool RecordingFile::Close(std::string& error) {
  if (fd_ < 0) return true;
  if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  if (errno_ == 0) return true;
  error = hosts::CannotWrite(path_, errno_);
  return false;
}

}  // namespace outputs
