// Faults of the disk for the tests, put under a program with LD_PRELOAD:
//   ROTORFLUG_FAULT_FSYNC=EIO     fsync and fdatasync fail with that error
//   ROTORFLUG_FAULT_WRITE=ENOSPC  write fails with that error
//   ROTORFLUG_FAULT_PATH=TEXT     only on files whose path holds TEXT
// The error is EIO, EDQUOT, ENOSPC or EROFS; anything else leaves the call alone.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ErrorNamed(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "EIO") == 0) return EIO;
  if (std::strcmp(name, "EDQUOT") == 0) return EDQUOT;
  if (std::strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (std::strcmp(name, "EROFS") == 0) return EROFS;
  return 0;
}

// Whether `fd` is a file the fault is for.
bool Chosen(int fd) {
  const char* part = std::getenv("ROTORFLUG_FAULT_PATH");
  if (!part || !*part) return true;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, part) != nullptr;
}

template <class Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

int SyncFault(int fd) {
  const int err = ErrorNamed(std::getenv("ROTORFLUG_FAULT_FSYNC"));
  return err != 0 && Chosen(fd) ? err : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (int err = SyncFault(fd)) {
    errno = err;
    return -1;
  }
  static auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  if (int err = SyncFault(fd)) {
    errno = err;
    return -1;
  }
  static auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  const int err = fd > 2 ? ErrorNamed(std::getenv("ROTORFLUG_FAULT_WRITE")) : 0;
  if (err != 0 && Chosen(fd)) {
    errno = err;
    return -1;
  }
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, data, size);
}
