#include "bounded_read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosts/common/run_program.h"

namespace hosts {

namespace {

// How long a wait for a FIFO's, a pipe's or a terminal's next bytes lasts at
// most before it looks for a stop signal again.
constexpr int kLookForStopsMs = 50;

}  // namespace

FileRead ReadFileWithLimit(const std::string& path, std::size_t limit, std::string& content,
                           std::string& reason, SpecialFiles special) {
  content.clear();
  // Opened without waiting: a FIFO without a writer would hold open(2) for good.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int why = errno;
    reason = std::strerror(why);
    return why == ENOENT ? FileRead::kMissing : FileRead::kCannotOpen;
  }
  FileRead result = FileRead::kRead;
  struct stat st {};
  ::fstat(fd, &st);
  // A FIFO, a pipe, a terminal: its bytes come when they come, perhaps never.
  const bool waits = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  if (waits && special == SpecialFiles::kRefuse) {
    ::close(fd);
    reason = "not a regular file";
    return FileRead::kNotRegular;
  }
  // A regular file says its size: one too large is refused without reading it.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
      result = FileRead::kTooLarge;
    } else {
      content.reserve(static_cast<std::size_t>(st.st_size));
    }
  }
  char buf[65536];
  while (result == FileRead::kRead) {
    // A wait for more ends now and then to see whether a stop signal came,
    // whose handler lets the system restart a plain read(2).
    if (waits) {
      if (StopSignal() != 0) {
        reason = "stopped by " + SignalName(StopSignal());
        result = FileRead::kStopped;
        break;
      }
      pollfd ready{fd, POLLIN, 0};
      int r = ::poll(&ready, 1, kLookForStopsMs);
      if (r < 0 && errno != EINTR) {
        reason = std::strerror(errno);
        result = FileRead::kCannotRead;
      }
      if (r <= 0) continue;
    }
    std::size_t room = std::min(sizeof buf, limit + 1 - content.size());
    ssize_t n = ::read(fd, buf, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      result = FileRead::kCannotRead;
    } else if (n == 0) {
      break;
    } else if (content.size() + static_cast<std::size_t>(n) > limit) {
      result = FileRead::kTooLarge;
    } else {
      content.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (result == FileRead::kTooLarge) {
    content.clear();
    content.shrink_to_fit();
    reason = "larger than " + (limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                      : std::to_string(limit) + " bytes");
  }
  return result;
}

}  // namespace hosts
