// Whole runs of the real program as a child process: data directories of
// small level files, input scripts, the trace read back, l.dat built and
// compared byte for byte.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/trace_reader.h"
#include "screens/highscore.h"

namespace scenarios {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- files

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// All the scenarios' files of this test process, under a directory of its
// own (other builds may run the same tests at the same time), removed at the end.
inline const fs::path& Root() {
  static const fs::path root =
      fs::path(::testing::TempDir()) / ("rotorflug_scenarios_" + std::to_string(::getpid()));
  return root;
}

class RemoveRoot : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
};
inline ::testing::Environment* const kRemoveRoot =
    ::testing::AddGlobalTestEnvironment(new RemoveRoot);

// A directory of its own for each scenario, emptied first.
inline fs::path FreshDir(const std::string& name, const fs::path& base = Root()) {
  fs::path dir = base / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

// Every file in a directory, by name.
inline std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------- levels

// Rows bottom first, as in the file: '.' empty, '#' solid, 'T' a target,
// 't' a damaged target; 16 characters each.
inline std::string LevelRows(const std::vector<std::string>& rows) {
  std::string bytes;
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), 16u) << row;
    for (char c : row) bytes.push_back(c == '#' ? 1 : c == 'T' ? 2 : c == 't' ? 3 : 0);
  }
  return bytes;
}

inline std::string EmptyLevel(int rows) {
  return std::string(static_cast<std::size_t>(rows) * 16, '\0');
}

// A rock under the helicopter's start: the first frame is a crash.
inline std::string CrashLevel() {
  std::vector<std::string> rows(11, "................");
  rows[0] = ".......##.......";
  return LevelRows(rows);
}

// Six levels of the smallest playable size, complete in their first frame.
inline std::array<std::string, 6> ShortLevels() {
  std::array<std::string, 6> levels;
  levels.fill(EmptyLevel(11));
  return levels;
}

inline fs::path DataDir(const std::string& name,
                        const std::array<std::string, 6>& levels = ShortLevels(),
                        const fs::path& base = Root()) {
  fs::path dir = FreshDir(name, base);
  for (int n = 1; n <= 6; ++n) {
    WriteBytes(dir / ("lev" + std::to_string(n) + ".lev"), levels[static_cast<std::size_t>(n - 1)]);
  }
  return dir;
}

// ---------------------------------------------------------------- l.dat

struct Row {
  std::string name;  // up to 10 bytes of code page 437; the rest is filled with `fill`
  std::uint16_t score;
  char fill = ' ';
};

inline std::string TableBytes(const std::vector<Row>& rows) {
  std::string bytes;
  for (const Row& r : rows) {
    std::string name = r.name;
    name.resize(10, r.fill);
    for (char c : name)
      bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(c) + NameByteOffset));
    bytes.push_back(static_cast<char>(r.score & 0xFF));
    bytes.push_back(static_cast<char>(r.score >> 8));
  }
  return bytes;
}

inline std::vector<Row> BuiltInRows() {
  return {{"Talvoro", 3000, '\0'},
          {"Talvoro", 2900, '\0'},
          {"Talvoro", 2800, '\0'},
          {"Talvoro", 2500, '\0'},
          {"Talvoro", 1000, '\0'}};
}

// ---------------------------------------------------------------- the trace

using hosts::ReadTraceFile;
using hosts::TraceLine;

inline std::vector<std::string> Screens(const std::vector<TraceLine>& trace) {
  std::vector<std::string> names;
  for (const TraceLine& l : trace) {
    if (l.Is("screen")) names.push_back(l.Get("name"));
  }
  return names;
}

// The frames of the n-th level played (1 = the first).
inline std::vector<TraceLine> FramesOfLevel(const std::vector<TraceLine>& trace, int n) {
  std::vector<TraceLine> frames;
  int level = 0;
  for (const TraceLine& l : trace) {
    if (l.IsScreen("level")) ++level;
    if (level == n && l.Is("frame")) frames.push_back(l);
  }
  return frames;
}

inline const TraceLine* FirstScreen(const std::vector<TraceLine>& trace, const std::string& name) {
  for (const TraceLine& l : trace) {
    if (l.IsScreen(name)) return &l;
  }
  return nullptr;
}

// ---------------------------------------------------------------- the child

inline std::string ProgramBinary() {
  const char* dir = std::getenv("ROTORFLUG_BIN_DIR");
  if (dir && *dir) return (fs::path(dir) / "rotorflug").string();
  // Run by hand: the tests are built beside the program.
  return (fs::read_symlink("/proc/self/exe").parent_path() / "rotorflug").string();
}

struct ChildResult {
  int code = -1;   // exit code, or -1 when ended by a signal
  int signal = 0;  // the signal that ended it
  std::string out;
  std::string err;
};

struct Child {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
};

// Starts the program (or another copy of it) with `args`. `inChild` runs in
// the child between fork and exec (for limits and the user); it must only make
// plain system calls.
inline Child Spawn(const std::vector<std::string>& args,
                   const std::function<void()>& inChild = nullptr,
                   const std::string& program = ProgramBinary()) {
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (inChild) inChild();
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Reads the child's output to its end and waits for it.
inline ChildResult Finish(Child& c) {
  ChildResult r;
  std::string* sinks[2] = {&r.out, &r.err};
  pollfd fds[2] = {{c.outFd, POLLIN, 0}, {c.errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

inline ChildResult RunChild(const std::vector<std::string>& args,
                            const std::function<void()>& inChild = nullptr,
                            const std::string& program = ProgramBinary()) {
  Child c = Spawn(args, inChild, program);
  if (c.pid < 0) return {};
  return Finish(c);
}

// One scenario run: a data directory, a script, a trace.
struct Scenario {
  explicit Scenario(fs::path d) : dir(std::move(d)) {}

  fs::path dir;
  std::string script;
  double maxTime = 120;
  bool trace = true;
  std::vector<std::string> extra;

  fs::path ScriptPath() const { return dir.parent_path() / (dir.filename().string() + ".script"); }
  fs::path TracePath() const { return dir.parent_path() / (dir.filename().string() + ".trace"); }

  std::vector<std::string> Args() const {
    WriteBytes(ScriptPath(), script);
    std::ostringstream t;
    t << maxTime;
    std::vector<std::string> args = {"--headless",          "--data-dir", dir.string(), "--script",
                                     ScriptPath().string(), "--max-time", t.str()};
    if (trace) {
      std::error_code ec;
      fs::remove(TracePath(), ec);
      args.push_back("--trace");
      args.push_back(TracePath().string());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  ChildResult Run() const { return RunChild(Args()); }
  std::vector<TraceLine> Trace() const { return ReadTraceFile(TracePath()); }
};

// Script lines of the usual mouse start: the mouse chosen with a click, the
// handling "schwer" (pointer left) or "leicht" (pointer moved right) taken
// with a second click, and the title left with a third.
inline std::string MouseStart(bool easy) {
  std::string s = "100 click\n";
  if (easy) s += "300 mouse-move 120 0\n";
  s += "500 click\n3000 click\n";
  return s;
}

// Level 1 completed (50 points: the bonus, and less than 100 pixels scrolled),
// then given up with Esc on the result screen; the menu is left with Esc.
inline std::string GameOf50Points(const std::string& nameKeys) {
  return MouseStart(false) + "5000 key Esc\n" + nameKeys + "7500 key Esc\n";
}

// Five old rows; `rank` - 1 of them at or above 50 points (the lowest of
// those exactly 50: equal scores rank below), the rest below 50.
inline std::vector<Row> OldRowsFor(int rank) {
  std::vector<Row> rows;
  for (int e = 1; e <= 5; ++e) {
    int score = e < rank ? 50 + 10 * (rank - 1 - e) : 49 - 10 * (e - rank);
    rows.push_back({"Platz" + std::to_string(e), static_cast<std::uint16_t>(score)});
  }
  return rows;
}

// The old rows with a new one at `rank` and the last dropped.
inline std::vector<Row> WithEntry(std::vector<Row> rows, int rank, const Row& entry) {
  rows.insert(rows.begin() + (rank - 1), entry);
  rows.pop_back();
  return rows;
}

inline const std::vector<std::string> kLevelFiles = {"lev1.lev", "lev2.lev", "lev3.lev",
                                                     "lev4.lev", "lev5.lev", "lev6.lev"};

inline std::vector<std::string> LevelFilesAnd(const std::string& name) {
  std::vector<std::string> names = kLevelFiles;
  names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------- other users

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;
constexpr int kCannotDropPrivileges = 77;

// What another user needs, where that user can reach it whatever the
// directories above the build allow (a clone in a private home, say): a
// directory of its own in /tmp, open to all, with a copy of the program.
struct PublicPlace {
  fs::path dir;
  std::string program;

  PublicPlace() {
    char name[] = "/tmp/rotorflug_public_XXXXXX";
    if (!mkdtemp(name)) return;
    dir = name;
    chmod(dir.c_str(), 0755);
    program = (dir / "rotorflug").string();
    std::error_code ec;
    fs::copy_file(ProgramBinary(), program, ec);
    chmod(program.c_str(), 0755);
  }
  ~PublicPlace() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Runs the child as `uid` (with that number as its group too), or ends it
// with kCannotDropPrivileges.
inline std::function<void()> AsUser(uid_t uid) {
  return [uid] {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(kCannotDropPrivileges);
    }
  };
}

}  // namespace scenarios
