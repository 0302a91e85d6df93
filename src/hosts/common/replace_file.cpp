/*
 * Swaps a file's contents through a temporary file. The path is followed through its symbolic
 * links to the real file, a temporary beside that file is filled and synced, and rename(2) puts it
 * in place. ReplaceFile and RemoveLeftoversOfReplacing both resolve the path first, so the stem
 * they clean up under is the one the temporaries are made with. Failures travel as errno until
 * `reason` is filled, so errno has to be kept across later calls.
 */
#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/common/leftovers.h"
#include "hosts/common/printable.h"

namespace hosts {

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows them
// The new bytes' file is named after the file: FILE.new.PID.XXXXXX.
constexpr char kNewSuffix[] = ".new";

// "a" gives ".", "/a" gives "/" and "/b/a" gives "/b"; without the case for index 0, "/a" would
// give an empty name.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 0666 less the umask, as open(2) would make the file; read where setting
// it would change it for every thread for a moment.
mode_t FreshMode() {
  // Stays 022 when /proc cannot be opened or has no Umask line, which makes the mode 0644.
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, and the caller builds its message from errno.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool FileBehindLinks(const std::string& path, std::string& file, std::string& reason) {
  file = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // a new file, or what a dangling link names
      reason = std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    // Forty links are followed; a 41st is refused, which is also how a cycle ends.
    if (links == kMostLinks) {
      reason = std::strerror(ELOOP);
      return false;
    }
    std::string target(4096, '\0');
    ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a full buffer counts as too long.
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      reason = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative target starts at the link's own directory: /a/l naming ../b becomes /a/../b.
    file = target.front() == '/' ? target : DirectoryOf(file) + "/" + target;
  }
}

void RemoveLeftoversOfReplacing(const std::string& path) {
  std::string file, reason;
  if (FileBehindLinks(path, file, reason)) RemoveLeftoversOfEndedPrograms(file + kNewSuffix);
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& reason) {
  std::string file;
  if (!FileBehindLinks(path, file, reason)) return false;
  struct stat old {};
  const bool exists = ::stat(file.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    reason = "it is not a regular file";
    return false;
  }
  const std::string stem = file + kNewSuffix;
  RemoveLeftoversOfEndedPrograms(stem);
  std::string temp = TemplateNamingThisProgram(stem);
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    int err = errno;
    reason = std::strerror(err);
    if (err == ENOENT && file != path) {
      reason = "it links to " + Printable(file) + ", whose directory does not exist";
    }
    return false;
  }
  // mkstemp makes the file 0600, and fchmod ignores the umask, so FreshMode has to take it off
  // itself.
  bool ok = ::fchmod(fd, exists ? old.st_mode & 07777 : FreshMode()) == 0;
  // The sync comes before the rename, or a crash could leave the name on a file whose bytes never
  // reached the disk.
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    reason = std::strerror(err != 0 ? err : EIO);
  }
  return ok;
}

}  // namespace hosts
