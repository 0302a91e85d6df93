// A script that comes down a FIFO or a pipe (--script FIFO, --script
// /dev/stdin) is waited for, and read once its writer ends it; a stop signal
// (SIGTERM, SIGINT, SIGHUP) ends that wait, before the game has started,
// with 128 + the signal's number and one line naming the script.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scenario_support.h"

namespace scenarios {
namespace {

// Whether the program (not the test's fork before it) has a descriptor open,
// beyond the standard three, on what `target` names: it has got past open(2)
// and waits for the bytes.
bool HasOpen(pid_t pid, const std::string& target) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  if (!fs::equivalent(proc / "exe", ProgramBinary(), ec)) return false;
  const fs::path fds = proc / "fd";
  for (const auto& e : fs::directory_iterator(fds, ec)) {
    if (std::atoi(e.path().filename().c_str()) < 3) continue;
    if (fs::read_symlink(e.path(), ec) == target) return true;
  }
  return false;
}

// Waits (a generous bound only catches a hang) until `done` holds.
bool Within(int ms, const std::function<bool()>& done) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Whether the child has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

enum class Source { kFifo, kFifoWithAWriter, kStdinPipe };

struct WaitCase {
  const char* name;
  Source source;
  int signal;
};

class ScriptWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ScriptWaitTest, AStopSignalEndsTheWait) {
  const WaitCase& c = GetParam();
  fs::path dir = DataDir(std::string("wait_") + c.name);
  fs::path fifo = dir.parent_path() / (std::string("wait_") + c.name + ".fifo");
  fs::remove(fifo);
  int held = -1;     // the test's end of the FIFO or pipe, open until the end
  int stdinFd = -1;  // the child's standard input
  std::string script = fifo.string();
  std::string target = fifo.string();
  if (c.source == Source::kStdinPipe) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    stdinFd = p[0];
    held = p[1];
    script = "/dev/stdin";
    target = fs::read_symlink("/proc/self/fd/" + std::to_string(p[0])).string();
  } else {
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    if (c.source == Source::kFifoWithAWriter)
      held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  if (held >= 0) {
    ASSERT_EQ(write(held, "100 click\n", 10), 10);  // and never the end
  }

  Child child = Spawn({"--headless", "--data-dir", dir.string(), "--script", script}, [stdinFd] {
    if (stdinFd >= 0) dup2(stdinFd, 0);
  });
  ASSERT_GT(child.pid, 0);
  if (stdinFd >= 0) close(stdinFd);
  EXPECT_TRUE(Within(10000, [&] { return HasOpen(child.pid, target); }))
      << "the script was never opened";
  kill(child.pid, c.signal);
  bool ended = Within(10000, [&] { return Ended(child.pid); });
  EXPECT_TRUE(ended) << "the signal did not end the wait";
  if (!ended) kill(child.pid, SIGKILL);
  ChildResult r = Finish(child);
  if (held >= 0) close(held);

  EXPECT_EQ(r.signal, 0) << "ended by the signal itself";
  EXPECT_EQ(r.code, 128 + c.signal);
  EXPECT_EQ(r.err, "rotorflug: cannot read script " + script + ": stopped by " +
                       (c.signal == SIGTERM  ? "SIGTERM"
                        : c.signal == SIGINT ? "SIGINT"
                                             : "SIGHUP") +
                       "\n");
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ScriptWaitTest,
    ::testing::Values(WaitCase{"fifo_without_a_writer", Source::kFifo, SIGTERM},
                      WaitCase{"fifo_whose_writer_never_ends", Source::kFifoWithAWriter, SIGINT},
                      WaitCase{"stdin_pipe_never_ended", Source::kStdinPipe, SIGHUP},
                      WaitCase{"stdin_pipe_never_ended_term", Source::kStdinPipe, SIGTERM}),
    [](const ::testing::TestParamInfo<WaitCase>& c) { return std::string(c.param.name); });

// Bytes the process has read so far (its rchar), 0 when it cannot be told.
std::uint64_t BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

// The largest script (64 MiB of one `type`) takes seconds to parse: a stop
// signal meanwhile ends it there, not after the parse.
TEST(ScriptWaitTest, AStopSignalEndsTheParseOfALongScript) {
  fs::path dir = DataDir("long_parse");
  fs::path script = dir.parent_path() / "long_parse.script";
  {
    std::ofstream f(script, std::ios::binary);
    f << "0 type " << std::string((std::size_t{64} << 20) - 16, 'a') << "\n";
  }
  Child child = Spawn({"--headless", "--data-dir", dir.string(), "--script", script.string()});
  ASSERT_GT(child.pid, 0);
  // Read whole: the parse has begun.
  EXPECT_TRUE(Within(20000, [&] {
    std::error_code ec;
    return fs::equivalent("/proc/" + std::to_string(child.pid) + "/exe", ProgramBinary(), ec) &&
           BytesRead(child.pid) >= fs::file_size(script);
  }));
  kill(child.pid, SIGTERM);
  bool ended = Within(60000, [&] { return Ended(child.pid); });
  EXPECT_TRUE(ended);
  if (!ended) kill(child.pid, SIGKILL);
  ChildResult r = Finish(child);
  fs::remove(script);
  EXPECT_EQ(r.code, 128 + SIGTERM);
  EXPECT_EQ(r.err, "rotorflug: cannot read script " + script.string() + ": stopped by SIGTERM\n");
}

// A FIFO whose writer comes after the program, and one whose writer was
// there first, give their script whole once the writer ends it.
TEST(ScriptWaitTest, AFifoIsReadToItsWritersEnd) {
  for (bool writerFirst : {false, true}) {
    SCOPED_TRACE(writerFirst ? "the writer first" : "the program first");
    fs::path dir = DataDir("fifo_read");
    fs::path fifo = dir.parent_path() / "fifo_read.fifo";
    fs::path trace = dir.parent_path() / "fifo_read.trace";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = MouseStart(false);
    int writer = writerFirst ? open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    Child child = Spawn({"--headless", "--data-dir", dir.string(), "--script", fifo.string(),
                         "--trace", trace.string(), "--max-time", "4"});
    ASSERT_GT(child.pid, 0);
    const bool opened = Within(10000, [&] { return HasOpen(child.pid, fifo.string()); });
    EXPECT_TRUE(opened) << "the script was never opened";
    if (opened && writer < 0) writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(writer, 0);
    if (opened && writer >= 0) {
      EXPECT_EQ(write(writer, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    }
    if (writer >= 0) close(writer);
    // A program that never ends (or never opened the script) is ended here.
    bool ended = opened && Within(30000, [&] { return Ended(child.pid); });
    EXPECT_TRUE(ended);
    if (!ended) kill(child.pid, SIGKILL);
    ChildResult r = Finish(child);
    EXPECT_EQ(r.code, 124) << r.err;  // the time limit: the script was read and played
    std::vector<std::string> screens = Screens(ReadTraceFile(trace));
    EXPECT_NE(std::find(screens.begin(), screens.end(), "level"), screens.end());
  }
}

}  // namespace
}  // namespace scenarios
