/*
 * Keeps files in a uniquely named temporary directory that is deleted, contents and all, together
 * with the object. Make has to succeed before Put, which builds its file names from the path_ set
 * there.
 */
#include "scratch_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace app {

ScratchDirectory::~ScratchDirectory() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool ScratchDirectory::Make(const std::string& what, std::string& error) {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string templ = (temp / "rotorflug-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    error = "cannot make a directory for " + what + ": " + std::strerror(errno);
    return false;
  }
  path_ = templ;
  return true;
}

bool ScratchDirectory::Put(const std::string& name, const std::string& bytes,
                           std::string& error) const {
  const std::string file = path_ + "/" + name;
  // O_EXCL makes a name that already exists an error, so Put never overwrites a file.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    // A write may take only part of the bytes; the next round continues from here.
    if (ok) done += static_cast<std::size_t>(n);
  }
  int err = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) error = "cannot write " + name + " for the replay: " + std::strerror(err ? err : EIO);
  return ok;
}

}  // namespace app
