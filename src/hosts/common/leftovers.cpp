#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>
#include <vector>

namespace hosts {

namespace {

constexpr std::size_t kRandomPart = 6;  // the XXXXXX that mkstemp(3) fills

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The maker of a name "STEM.PID.XXXXXX" from its part after "STEM."; 0 for
// a name TemplateNamingThisProgram never gives.
pid_t MakerOf(std::string_view rest) {
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || rest.size() != dot + 1 + kRandomPart) return 0;
  unsigned long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
  if (ec != std::errc() || end != rest.data() + dot || pid == 0 || pid > INT_MAX) return 0;
  if (std::to_string(pid) != rest.substr(0, dot)) return 0;  // no sign, no leading zero
  for (char c : rest.substr(dot + 1)) {
    if (!IsAlnum(c)) return 0;
  }
  return static_cast<pid_t>(pid);
}

// The names in the directory open at `fd` (which stays open), but . and ..
std::vector<std::string> NamesIn(int fd) {
  std::vector<std::string> names;
  DIR* d = ::fdopendir(::dup(fd));
  if (!d) return names;
  ::rewinddir(d);  // the copy shares the descriptor's place in the directory
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

bool SurelyEnded(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The files of a scratch directory of this user's, then the directory; all
// relative to its own descriptor, so that no link in it is ever followed. A
// directory inside, which no program of this kind makes, keeps it there.
void RemoveScratchDirectory(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
    for (const std::string& n : NamesIn(fd)) ::unlinkat(fd, n.c_str(), 0);
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::string TemplateNamingThisProgram(const std::string& stem) {
  return stem + "." + std::to_string(::getpid()) + "." + std::string(kRandomPart, 'X');
}

void RemoveLeftoversOfEndedPrograms(const std::string& stem) {
  std::size_t slash = stem.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::string> ended;
  for (const std::string& name : NamesIn(fd)) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    pid_t maker = MakerOf(std::string_view(name).substr(prefix.size()));
    if (maker != 0 && SurelyEnded(maker)) ended.push_back(name);
  }
  for (const std::string& name : ended) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) {
      continue;
    }
    if (S_ISREG(st.st_mode)) ::unlinkat(fd, name.c_str(), 0);
    if (S_ISDIR(st.st_mode)) RemoveScratchDirectory(fd, name.c_str());
  }
  ::close(fd);
}

}  // namespace hosts
