// A PostgreSQL server of one test's own: a cluster that initdb makes in a
// fresh directory under the system's temporary directory, listening on
// 127.0.0.1 at a free port, with the database "board" of the trusted user
// "rotorflug". PostgreSQL refuses to run as root, so as root its programs run
// as nobody. The server is a child of the test process, so that stopping it
// reaps it: started through pg_ctl it would be left to PID 1, and a
// container's PID 1 may never reap it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace rotorflug::testing {

class PostgresCluster {
 public:
  // Whether the server's programs are installed (and, as root, whether there
  // is a user to run them as); why says what is missing.
  static bool Available(std::string& why);

  PostgresCluster() = default;
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;
  // Ends a running server at once and removes the directory.
  ~PostgresCluster();

  // The first call makes the directory, the cluster and the database; a call
  // after Stop or Kill starts the server again on the same data and port.
  // The server ends with the thread that started it, so start it from the
  // test's own thread. False on failure, with error() saying why.
  bool Start();
  // A fast shutdown: sessions are ended and a checkpoint written.
  bool Stop();
  // An immediate shutdown, as in a crash: the next Start recovers from the WAL.
  bool Kill();
  // Runs SQL with psql in the database; output gets the rows it prints,
  // unaligned, one a line.
  bool Psql(const std::string& sql, std::string& output);

  bool running() const { return server_ > 0; }
  int port() const { return port_; }
  // postgresql://rotorflug@127.0.0.1:PORT/board
  std::string url() const;
  const std::filesystem::path& directory() const { return dir_; }
  // What went wrong last, with the end of the log that tells more.
  const std::string& error() const { return error_; }

 private:
  static constexpr int kWaitSeconds = 30;

  static std::filesystem::path BinDir();
  static bool WaitFor(pid_t pid, std::chrono::seconds limit, int& status);
  static std::string Tail(const std::filesystem::path& file);
  static std::string Ending(int status);
  static int FreePort();

  bool Create();
  bool StartServer(bool& portTaken);
  bool Shutdown(int signal, const char* how);
  pid_t Spawn(const std::vector<std::string>& args, int out, int err, bool server);
  bool Run(const std::vector<std::string>& args, std::chrono::seconds limit, int out = -1);
  bool Fail(const std::string& what, const std::filesystem::path& log);

  std::filesystem::path dir_;
  std::filesystem::path bin_;
  bool asNobody_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  pid_t server_ = -1;
  std::string error_;
};

inline bool PostgresCluster::Available(std::string& why) {
  if (BinDir().empty()) {
    why = "no initdb, postgres, createdb and psql in /usr/lib/postgresql/*/bin";
    return false;
  }
  if (::geteuid() == 0 && ::getpwnam("nobody") == nullptr) {
    why = "running as root, and there is no user nobody to run the server as";
    return false;
  }
  return true;
}

inline PostgresCluster::~PostgresCluster() {
  if (running()) Kill();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

inline std::string PostgresCluster::url() const {
  return "postgresql://rotorflug@127.0.0.1:" + std::to_string(port_) + "/board";
}

inline bool PostgresCluster::Start() {
  if (running()) return Fail("the server is running already", {});
  if (dir_.empty()) return Create();
  bool portTaken = false;
  return StartServer(portTaken);
}

inline bool PostgresCluster::Stop() {
  return Shutdown(SIGINT, "fast");
}

inline bool PostgresCluster::Kill() {
  return Shutdown(SIGQUIT, "immediate");
}

inline bool PostgresCluster::Psql(const std::string& sql, std::string& output) {
  output.clear();
  if (!running()) return Fail("psql: the server is not running", {});
  const std::filesystem::path file = dir_ / "psql.out";
  int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return Fail("cannot write " + file.string(), {});
  bool ran =
      Run({(bin_ / "psql").string(), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
           "127.0.0.1", "-p", std::to_string(port_), "-U", "rotorflug", "-d", "board", "-c", sql},
          std::chrono::seconds(kWaitSeconds), out);
  ::close(out);
  std::ifstream in(file);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ran;
}

// The newest version's programs.
inline std::filesystem::path PostgresCluster::BinDir() {
  std::filesystem::path best;
  double bestVersion = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::filesystem::path bin = entry.path() / "bin";
    bool complete = true;
    for (const char* program : {"initdb", "postgres", "createdb", "psql"}) {
      complete = complete && ::access((bin / program).c_str(), X_OK) == 0;
    }
    double version = std::strtod(entry.path().filename().c_str(), nullptr);
    if (complete && version > bestVersion) {
      best = bin;
      bestVersion = version;
    }
  }
  return best;
}

inline bool PostgresCluster::WaitFor(pid_t pid, std::chrono::seconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// How a child ended, as waitpid told it.
inline std::string PostgresCluster::Ending(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

inline std::string PostgresCluster::Tail(const std::filesystem::path& file) {
  constexpr size_t kLines = 20;
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > kLines) lines.erase(lines.begin());
  }
  std::string tail;
  for (const std::string& line : lines) tail += line + "\n";
  return tail;
}

// A port that nothing listens on now; someone may take it before the
// server does, so a start that finds it taken tries another.
inline int PostgresCluster::FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

inline bool PostgresCluster::Create() {
  bin_ = BinDir();
  if (bin_.empty()) return Fail("no PostgreSQL programs in /usr/lib/postgresql/*/bin", {});
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return Fail("running as root, and there is no user nobody", {});
    asNobody_ = true;
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
  }
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "rotorflug-pg-XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    return Fail("cannot make a directory like " + pattern + ": " + std::strerror(errno), {});
  }
  dir_ = pattern;
  if (asNobody_ && ::chown(dir_.c_str(), uid_, gid_) != 0) {
    return Fail("cannot give " + dir_.string() + " to nobody: " + std::strerror(errno), {});
  }
  // The data the server writes is synced (fsync=on); initdb's own need not be.
  if (!Run({(bin_ / "initdb").string(), "-D", (dir_ / "data").string(), "-U", "rotorflug",
            "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync"},
           std::chrono::seconds(4 * kWaitSeconds))) {
    return false;
  }
  bool portTaken = true;
  for (int attempt = 0; portTaken && attempt < 5; ++attempt) {
    port_ = FreePort();
    if (StartServer(portTaken)) break;
  }
  if (!running()) return false;
  return Run({(bin_ / "createdb").string(), "-h", "127.0.0.1", "-p", std::to_string(port_), "-U",
              "rotorflug", "board"},
             std::chrono::seconds(kWaitSeconds));
}

// Starts postgres and waits until its lock file says it is ready.
inline bool PostgresCluster::StartServer(bool& portTaken) {
  portTaken = false;
  const std::filesystem::path log = dir_ / "server.log";
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return Fail("cannot write " + log.string(), {});
  std::error_code ec;
  const auto logStart = std::filesystem::file_size(log, ec);
  // A socket path longer than sun_path holds would stop the server: then none.
  const std::string sockets = dir_.string().size() < 80 ? dir_.string() : "";
  server_ = Spawn({(bin_ / "postgres").string(), "-D", (dir_ / "data").string(), "-p",
                   std::to_string(port_), "-c", "listen_addresses=127.0.0.1", "-c",
                   "unix_socket_directories=" + sockets, "-c", "fsync=on"},
                  out, out, true);
  ::close(out);
  if (server_ < 0) return Fail("cannot start postgres", log);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  const std::string pid = std::to_string(server_);
  for (;;) {
    int status = 0;
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      std::ifstream in(log);
      in.seekg(static_cast<std::streamoff>(logStart));
      std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      portTaken = said.find("could not bind") != std::string::npos;
      return Fail("postgres ended while starting (" + Ending(status) + ")", log);
    }
    // postmaster.pid: its pid on the first line, its state on the eighth.
    std::ifstream lock(dir_ / "data" / "postmaster.pid");
    std::vector<std::string> lines;
    for (std::string line; lines.size() < 8 && std::getline(lock, line);) lines.push_back(line);
    if (lines.size() == 8 && lines[0] == pid && lines[7].starts_with("ready")) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return Fail("postgres was not ready within " + std::to_string(kWaitSeconds) + " s", log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline bool PostgresCluster::Shutdown(int signal, const char* how) {
  if (!running()) return Fail(std::string(how) + " shutdown: the server is not running", {});
  const std::filesystem::path log = dir_ / "server.log";
  ::kill(server_, signal);
  int status = 0;
  bool ended = WaitFor(server_, std::chrono::seconds(kWaitSeconds), status);
  if (!ended) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, &status, 0);
  }
  server_ = -1;
  if (!ended) {
    return Fail(std::string(how) + " shutdown took longer than " + std::to_string(kWaitSeconds) +
                    " s; killed",
                log);
  }
  if (signal == SIGINT && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    return Fail("postgres ended with " + Ending(status), log);
  }
  return true;
}

// Forks and runs args[0] with stdin from /dev/null, stdout to out and stderr
// to err, no other descriptors, as nobody when root, in the cluster's
// directory. Only async-signal-safe calls after the fork: tests have threads.
inline pid_t PostgresCluster::Spawn(const std::vector<std::string>& args, int out, int err,
                                    bool server) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char locale[] = "LC_ALL=C";
  char timeout[] = "PGCONNECT_TIMEOUT=10";
  char* envp[] = {path, locale, timeout, nullptr};
  const std::string cannotEnter =
      "cannot enter " + dir_.string() + " as the server's user (is TMPDIR open to it?)\n";
  const std::string cannotRun = "cannot run " + args[0] + "\n";
  const long openMax = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  const pid_t parent = ::getpid();
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) return -1;

  pid_t pid = ::fork();
  if (pid == 0) {
    auto die = [&err](const std::string& message, int code) {
      if (::write(err, message.data(), message.size()) < 0) {
      }
      ::_exit(code);
    };
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
    if (::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    err = 2;
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < openMax; ++fd) ::close(fd);
    }
    if (asNobody_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
      die("cannot become nobody\n", 126);
    }
    // The server ends with us (after setuid, which clears this).
    if (server && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) ::_exit(126);
    if (::chdir(dir_.c_str()) != 0) die(cannotEnter, 126);
    ::execve(argv[0], argv.data(), envp);
    die(cannotRun, 127);
  }
  ::close(null);
  return pid;
}

// Runs a program to its end, its output (unless out) and errors in
// commands.log; one that takes longer than limit is killed.
inline bool PostgresCluster::Run(const std::vector<std::string>& args, std::chrono::seconds limit,
                                 int out) {
  const std::filesystem::path log = dir_ / "commands.log";
  int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (err < 0) return Fail("cannot write " + log.string(), {});
  std::string line = "$";
  for (const std::string& arg : args) line += " " + arg;
  line += "\n";
  if (::write(err, line.data(), line.size()) < 0) {
  }
  pid_t pid = Spawn(args, out < 0 ? err : out, err, false);
  ::close(err);
  const std::string name = std::filesystem::path(args[0]).filename().string();
  if (pid < 0) return Fail("cannot start " + name, log);
  int status = 0;
  if (!WaitFor(pid, limit, status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return Fail(name + " took longer than " + std::to_string(limit.count()) + " s; killed", log);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fail(name + " failed (" + Ending(status) + ")", log);
  }
  return true;
}

inline bool PostgresCluster::Fail(const std::string& what, const std::filesystem::path& log) {
  error_ = what;
  if (!log.empty()) error_ += "\nthe end of " + log.string() + ":\n" + Tail(log);
  return false;
}

}  // namespace rotorflug::testing
