#include "dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

namespace platform {

namespace {

bool ParentExists(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS's read-only attribute is the file's mode: with no write bit, nobody
// writes, cuts, erases or replaces the file, root no more than a player.
bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && IsReadOnly(st);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens without waiting: a FIFO opens at once instead of waiting for its
// other end, and KeepRegular then refuses it.
int OpenAtOnce(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
}

// Keeps a descriptor opened with O_NONBLOCK only when it is a regular file,
// and makes it wait on reads and writes again as usual; anything else is
// closed. `st` receives the file's status.
bool KeepRegular(int fd, struct stat& st) {
  int flags = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  return true;
}

// CreateUnique's names: the stem, then the number of the process that made
// the file and a count, both in upper-case hexadecimal.
std::string UniqueSuffix(unsigned pid, unsigned serial) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%X.%X", pid, serial);
  return suffix;
}

// The process that made a file of CreateUnique's, from the part of its name
// after the stem; 0 for a name CreateUnique never makes.
pid_t MakerOfUnique(std::string_view suffix) {
  unsigned pid = 0, serial = 0;
  const char* end = suffix.data() + suffix.size();
  auto [dot, e1] = std::from_chars(suffix.data(), end, pid, 16);
  if (e1 != std::errc() || dot == end || *dot != '.') return 0;
  auto [last, e2] = std::from_chars(dot + 1, end, serial, 16);
  if (e2 != std::errc() || last != end || pid == 0 || pid > INT_MAX) return 0;
  return UniqueSuffix(pid, serial) == suffix ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

DosFiles::~DosFiles() {
  for (auto& [handle, fd] : open_) {
    if (fd >= 0) ::close(fd);
  }
}

std::uint16_t DosFiles::Failed(std::uint16_t code, const std::string& path,
                               const std::string& reason) {
  lastFailure_ = Failure{path, reason};
  return code;
}

std::uint16_t DosFiles::FailedWithErrno(std::uint16_t code, const std::string& path, int err) {
  return Failed(code, path, std::strerror(err));
}

std::string DosFiles::PathOf(std::uint16_t handle) const {
  auto it = paths_.find(handle);
  return it == paths_.end() ? std::string() : it->second;
}

std::uint16_t DosFiles::ErrorFromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return ParentExists(path) ? dos::kFileNotFound : dos::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, a device without its driver
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return dos::kAccessDenied;
    case EROFS:
      return dos::kWriteProtected;
    default:
      return dos::kGeneralFailure;
  }
}

void DosFiles::JoinReadOnlyDirectory(const std::string& dir, const std::string& readOnlyDir) {
  dir_ = dir;
  readOnlyDir_ = readOnlyDir;
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string DosFiles::NameInJoinedDirectory(const std::string& path) const {
  if (dir_.empty() || path.size() <= dir_.size() + 1 || path.compare(0, dir_.size(), dir_) != 0 ||
      path[dir_.size()] != '/') {
    return "";
  }
  std::string name = path.substr(dir_.size() + 1);
  return name.find('/') == std::string::npos ? name : "";
}

std::uint16_t DosFiles::ErrorInJoinedDirectory(int err, const std::string& path) const {
  // To the program its directory is there, even before it is made.
  if (err == ENOENT && !NameInJoinedDirectory(path).empty()) return dos::kFileNotFound;
  return ErrorFromErrno(err, path);
}

bool DosFiles::MakeJoinedDirectoryFor(const std::string& path) const {
  if (NameInJoinedDirectory(path).empty()) return false;
  // Private, as a directory of a user's data is made.
  std::error_code ec;
  if (!std::filesystem::create_directories(dir_, ec) || ec) return false;
  ::chmod(dir_.c_str(), 0700);
  return true;
}

std::uint16_t DosFiles::NewHandle() const {
  std::uint16_t h = kFirstHandle;
  while (open_.count(h)) ++h;
  return h;
}

std::uint16_t DosFiles::Open(const std::string& path, DosAccess access, std::uint16_t& handle) {
  if (open_.size() >= kMaxOpen) return dos::kTooManyOpenFiles;
  int flags = access == DosAccess::kRead    ? O_RDONLY
              : access == DosAccess::kWrite ? O_WRONLY
                                            : O_RDWR;
  int fd = OpenAtOnce(path, flags);
  // A file the program's directory does not give (it is missing, or the
  // directory cannot be there at all) is read from the read-only one.
  if (fd < 0 && access == DosAccess::kRead &&
      (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP ||
       errno == EACCES)) {
    std::string name = NameInJoinedDirectory(path);
    if (!name.empty()) fd = OpenAtOnce(readOnlyDir_ + "/" + name, O_RDONLY);
  }
  if (fd < 0) {
    // A read-only medium refuses writing like a read-only file does under DOS.
    int err = errno;
    std::uint16_t code = err == EROFS ? dos::kAccessDenied : ErrorInJoinedDirectory(err, path);
    return err == ENOENT ? code : FailedWithErrno(code, path, err);
  }
  struct stat st {};
  if (!KeepRegular(fd, st)) return Failed(dos::kAccessDenied, path, "it is not a regular file");
  if (access != DosAccess::kRead && IsReadOnly(st)) {
    ::close(fd);
    return Failed(dos::kAccessDenied, path, "it is read-only");
  }
  handle = NewHandle();
  open_[handle] = fd;
  paths_[handle] = path;
  return 0;
}

int DosFiles::OpenCreating(const std::string& path, int flags) const {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT && MakeJoinedDirectoryFor(path)) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  }
  return fd;
}

std::uint16_t DosFiles::CreateError(int err, const std::string& path) {
  // A read-only medium refuses a new file as DOS refuses a read-only one.
  return err == EROFS ? dos::kAccessDenied : ErrorFromErrno(err, path);
}

std::uint16_t DosFiles::Create(const std::string& path, std::uint16_t& handle) {
  DropAllReadAhead();  // a file of this program's changes under its readers
  if (open_.size() >= kMaxOpen) return dos::kTooManyOpenFiles;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || IsReadOnly(st))) {
    // Refused before it is cut.
    return Failed(dos::kAccessDenied, path,
                  S_ISREG(st.st_mode) ? "it is read-only" : "it is not a regular file");
  }
  int fd = OpenCreating(path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    return FailedWithErrno(CreateError(err, path), path, err);
  }
  if (!KeepRegular(fd, st)) return Failed(dos::kAccessDenied, path, "it is not a regular file");
  handle = NewHandle();
  open_[handle] = fd;
  paths_[handle] = path;
  return 0;
}

std::uint16_t DosFiles::CreateUnique(const std::string& stem, std::string& path,
                                     std::uint16_t& handle) {
  if (open_.size() >= kMaxOpen) return dos::kTooManyOpenFiles;
  // The process number keeps copies of the program apart, the count the
  // files of one copy; a name that is taken (left by a copy that was killed)
  // is passed over.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = stem + UniqueSuffix(static_cast<unsigned>(::getpid()), serial++);
    int fd = OpenCreating(name, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
      path = name;
      handle = NewHandle();
      open_[handle] = fd;
      paths_[handle] = path;
      return 0;
    }
    int err = errno;
    if (err != EEXIST) return FailedWithErrno(CreateError(err, name), name, err);
  }
  return Failed(dos::kAccessDenied, stem, "no free name for a new file");
}

void DosFiles::EraseUniqueOfEndedPrograms(const std::string& stem) {
  auto slash = stem.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? stem : stem.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    pid_t maker = MakerOfUnique(name.substr(prefix.size()));
    // Only a process that is surely gone: one that runs, or that this
    // program may not ask about, keeps its file.
    if (maker == 0 || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
    std::string path = (slash == std::string::npos ? "" : dir) + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !IsReadOnly(st)) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(d);
}

std::uint16_t DosFiles::Lock(const std::string& path, std::uint16_t& handle) {
  if (open_.size() >= kMaxOpen) return dos::kTooManyOpenFiles;
  // A lock that cannot be one: nothing is locked, and the program goes on,
  // since a table written without the lock is still whole (it replaces the
  // old one in one step); only another copy writing at the same moment could
  // lose its entry. A planted link is never followed.
  auto lockNothing = [&](const std::string& why) {
    warnings_.push_back(path + ": " + why + "; the table is written without the lock");
    handle = NewHandle();
    open_[handle] = -1;
    paths_[handle] = path;
    Held(handle);
    return std::uint16_t{0};
  };
  const auto giveUpAt = std::chrono::steady_clock::now() + kLockPatience;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Read only: a lock is never written, and another player's lock file locks too.
    int fd = OpenCreating(path, O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      const int err = errno;
      if (err == ELOOP || err == EISDIR || err == EACCES || err == EPERM || err == ENXIO ||
          err == EROFS) {
        return lockNothing(err == ELOOP ? "it is a symbolic link" : std::strerror(err));
      }
      return FailedWithErrno(CreateError(err, path), path, err);
    }
    struct stat held {};
    if (!KeepRegular(fd, held)) return lockNothing("it is not a regular file");
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
      if (std::chrono::steady_clock::now() >= giveUpAt) {
        ::close(fd);
        return Failed(dos::kAccessDenied, path,
                      "another copy of the game has held it for " +
                          std::to_string(kLockPatience.count()) + " s");
      }
      if (waitHook_) {
        try {
          waitHook_();
        } catch (...) {
          ::close(fd);
          throw;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A file system that keeps no locks lets the program go on as if it held
    // this one. The file held must still be the one of that name: the copy
    // before may have erased it while this one waited.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && SameFile(now, held)) {
      handle = NewHandle();
      open_[handle] = fd;
      paths_[handle] = path;
      Held(handle);
      return 0;
    }
    ::close(fd);
  }
  return Failed(dos::kAccessDenied, path, "it changes all the time");
}

void DosFiles::Held(std::uint16_t handle) {
  DropAllReadAhead();
  locks_.insert(handle);
  if (lockHook_) lockHook_(PathOf(handle), true);
}

void DosFiles::LettingGo(std::uint16_t handle) {
  if (locks_.erase(handle) && lockHook_) lockHook_(PathOf(handle), false);
}

std::uint16_t DosFiles::Unlock(std::uint16_t handle, const std::string& path) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  LettingGo(handle);
  // Erased while still held: a copy waiting for it finds it gone and locks
  // the next one.
  struct stat held {
  }, now{};
  if (it->second >= 0 && ::fstat(it->second, &held) == 0 && ::lstat(path.c_str(), &now) == 0 &&
      SameFile(now, held)) {
    ::unlink(path.c_str());
  }
  return Close(handle);
}

std::uint16_t DosFiles::Close(std::uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  LettingGo(handle);
  const int fd = it->second;
  open_.erase(it);
  const std::string path = PathOf(handle);
  paths_.erase(handle);
  written_.erase(handle);
  readAhead_.erase(handle);
  if (fd < 0) return 0;
  if (::close(fd) != 0) return FailedWithErrno(dos::kGeneralFailure, path, errno);
  return 0;
}

namespace {

ssize_t ReadRetrying(int fd, std::uint8_t* to, std::size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, to, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

std::uint16_t DosFiles::Read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                             std::uint16_t& done) {
  done = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  const int fd = it->second;
  if (fd >= 0 && count < kReadAheadBytes && !written_.count(handle)) {
    ReadAhead& ahead = readAhead_[handle];
    if (ahead.at == ahead.bytes.size()) {
      ahead.bytes.resize(kReadAheadBytes);
      const ssize_t n = ReadRetrying(fd, ahead.bytes.data(), kReadAheadBytes);
      ahead.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      ahead.at = 0;
      if (n < 0) return errno == EISDIR ? dos::kAccessDenied : dos::kGeneralFailure;
    }
    const std::size_t take = std::min<std::size_t>(count, ahead.bytes.size() - ahead.at);
    std::memcpy(buffer, ahead.bytes.data() + ahead.at, take);
    ahead.at += take;
    done = static_cast<std::uint16_t>(take);
    if (take == count || take == 0) return 0;
    // The buffer ran out inside the read: the rest straight from the file,
    // as far as it goes, as one read would have had it.
    const ssize_t n = ReadRetrying(fd, buffer + take, count - take);
    if (n > 0) done = static_cast<std::uint16_t>(take + static_cast<std::size_t>(n));
    return 0;
  }
  DropReadAhead(handle);
  const ssize_t n = ReadRetrying(fd, buffer, count);
  if (n < 0) return errno == EISDIR ? dos::kAccessDenied : dos::kGeneralFailure;
  done = static_cast<std::uint16_t>(n);
  return 0;
}

void DosFiles::DropReadAhead(std::uint16_t handle) {
  auto ahead = readAhead_.find(handle);
  if (ahead == readAhead_.end()) return;
  const auto left = static_cast<off_t>(ahead->second.bytes.size() - ahead->second.at);
  auto it = open_.find(handle);
  if (left > 0 && it != open_.end() && it->second >= 0) ::lseek(it->second, -left, SEEK_CUR);
  readAhead_.erase(ahead);
}

void DosFiles::DropAllReadAhead() {
  while (!readAhead_.empty()) DropReadAhead(readAhead_.begin()->first);
}

std::uint16_t DosFiles::Write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t count,
                              std::uint16_t& done) {
  done = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  DropAllReadAhead();
  ssize_t n;
  do {
    n = ::write(it->second, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int err = errno;
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
      return FailedWithErrno(0, PathOf(handle), err);  // DOS: nothing written
    }
    return FailedWithErrno(err == EBADF ? dos::kAccessDenied : dos::kGeneralFailure, PathOf(handle),
                           err);
  }
  done = static_cast<std::uint16_t>(n);
  if (n > 0) written_.insert(handle);
  return 0;
}

std::uint16_t DosFiles::Seek(std::uint16_t handle, DosSeek whence, std::int32_t offset,
                             std::uint32_t& position) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  DropReadAhead(handle);  // from the program's position, not the host's
  int w = whence == DosSeek::kStart ? SEEK_SET : whence == DosSeek::kCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(it->second, offset, w);
  if (r < 0) return dos::kGeneralFailure;
  position = static_cast<std::uint32_t>(r);
  return 0;
}

std::uint16_t DosFiles::Delete(const std::string& path) {
  DropAllReadAhead();  // a file of this program's changes under its readers
  if (IsReadOnlyFile(path)) return Failed(dos::kAccessDenied, path, "it is read-only");
  if (::unlink(path.c_str()) != 0) {
    const int err = errno;
    return FailedWithErrno(ErrorInJoinedDirectory(err, path), path, err);
  }
  return 0;
}

namespace {

// Where a rename onto `to` puts the file: `to` itself, or for a symbolic link
// the file it names (made absolute), so that the link stays a link.
std::string RenameTarget(const std::string& to, bool& link) {
  struct stat st {};
  link = ::lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (!link) return to;
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink(to, ec);
  if (ec) return to;
  if (target.is_relative()) target = std::filesystem::path(to).parent_path() / target;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
  return ec ? target.string() : resolved.string();
}

// The most one write replaces in place as a whole: a sector.
constexpr off_t kLargestInPlace = 512;

}  // namespace

std::uint16_t DosFiles::ReplaceInPlace(const std::string& from, const std::string& target) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return FailedWithErrno(dos::kGeneralFailure, from, errno);
  if (st.st_size > kLargestInPlace) {
    return Failed(dos::kAccessDenied, target, "it cannot be replaced, and is too large to rewrite");
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const bool read = in >= 0 && ::read(in, bytes.data(), bytes.size()) == st.st_size;
  if (in >= 0) ::close(in);
  if (!read) return Failed(dos::kGeneralFailure, from, "it cannot be read back");
  int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (out < 0) {
    const int err = errno;
    return FailedWithErrno(ErrorFromErrno(err, target), target, err);
  }
  struct stat old {};
  if (!KeepRegular(out, old)) return Failed(dos::kAccessDenied, target, "it is not a regular file");
  // One write of at most a sector: the file holds the old table or the new one.
  const bool written = ::pwrite(out, bytes.data(), bytes.size(), 0) == st.st_size &&
                       ::ftruncate(out, st.st_size) == 0 && ::fsync(out) == 0;
  const int err = errno;
  ::close(out);
  if (!written) return FailedWithErrno(dos::kGeneralFailure, target, err);
  ::unlink(from.c_str());
  return 0;
}

std::uint16_t DosFiles::Rename(const std::string& from, const std::string& to) {
  DropAllReadAhead();  // a file of this program's changes under its readers
  // Replacing a file erases it: a read-only one stays. A read-only `from` may move.
  if (IsReadOnlyFile(to)) return Failed(dos::kAccessDenied, to, "it is read-only");
  // A file renamed onto its own name stays as it is, a link too.
  struct stat fromEntry {
  }, toEntry{};
  if (::lstat(from.c_str(), &fromEntry) == 0 && ::lstat(to.c_str(), &toEntry) == 0 &&
      SameFile(fromEntry, toEntry)) {
    return 0;
  }
  bool link = false;
  const std::string target = RenameTarget(to, link);
  struct stat old {
  }, fresh{};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::stat(from.c_str(), &fresh) == 0 && !IsReadOnly(fresh)) {
    // The new file has the old one's permissions and, where this user may
    // give it, its group: a table that players share stays shared.
    ::chmod(from.c_str(), old.st_mode & 0777);
    if (fresh.st_gid != old.st_gid)
      (void)!::chown(from.c_str(), static_cast<uid_t>(-1), old.st_gid);
  }
  if (::rename(from.c_str(), target.c_str()) == 0) return 0;
  const int err = errno;
  // A directory where this user may not replace another's file (sticky), or
  // a link to another file system: the old file is rewritten in place.
  if ((err == EACCES || err == EPERM || err == EXDEV || err == EBUSY) &&
      ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    return ReplaceInPlace(from, target);
  }
  return FailedWithErrno(ErrorFromErrno(err, target), link ? target : to, err);
}

std::uint16_t DosFiles::Commit(std::uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  // A file only read (l.dat before the table is written) has nothing to sync.
  if (!written_.count(handle)) return 0;
  // A file whose data the disk did not take is not written, whatever the
  // reason; only a file that cannot be synced at all (a special one) passes.
  if (::fsync(it->second) != 0 && errno != EINVAL && errno != EROFS) {
    return FailedWithErrno(dos::kGeneralFailure, PathOf(handle), errno);
  }
  return 0;
}

}  // namespace platform
