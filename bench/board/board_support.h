// What the board's measurements share: the server as a child process, a
// throwaway database, the autopilot's game under other names, a board seeded
// with made-up runs, and latencies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rotorflug::testing {
class PostgresCluster;
}
namespace soci {
class session;
}

namespace boardbench {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory, removed with it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadWholeFile(const fs::path& file);

// The last lines of a log, for an error message.
std::string Tail(const fs::path& file);

// Starts `args` (no shell) with standard output and errors to the files; its pid.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err);

// Waits for `pid` at most `limit`, then kills it. Its exit code, or -1 when it
// was killed or ended by a signal.
int Reap(pid_t pid, std::chrono::seconds limit);

// The autopilot's whole game on the shipped levels, recorded by `game`
// (build/rotorflug) in a data directory of its own.
std::string RecordAutopilotGame(const fs::path& game, const fs::path& levels, const fs::path& work);

// The same game with the letters typed into the high-score table replaced by
// those of `n` (A to Z, a letter for each base-26 digit): another valid game,
// with a recording of another SHA-256. Throws when the game types no letters.
std::string WithName(const std::string& recording, std::uint64_t n);

// A fresh database of `kind` ("sqlite" or "postgresql", a cluster of its own
// on 127.0.0.1), gone when this is.
class Database {
 public:
  Database(const std::string& kind, const fs::path& dir);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  const std::string& kind() const { return kind_; }
  const std::string& url() const { return url_; }  // as --database takes it

 private:
  std::string kind_;
  std::string url_;
  fs::path file_;  // SQLite's
  std::unique_ptr<rotorflug::testing::PostgresCluster> cluster_;
};

// rotorflug-board as a child on a free port of 127.0.0.1; stopped with SIGTERM
// (SIGKILL past a bounded wait) at Stop() or with this.
class BoardServer {
 public:
  BoardServer(const fs::path& program, const std::string& database,
              const std::vector<std::string>& options, const fs::path& logs);
  ~BoardServer();
  BoardServer(const BoardServer&) = delete;
  BoardServer& operator=(const BoardServer&) = delete;
  int port() const { return port_; }
  void Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Made-up runs in the board's own table, as the server would have stored them.
struct SeedCounts {
  std::size_t runs = 0;
  std::size_t players = 0;  // ranked players' games, both controls
  std::size_t joystick = 0;
  std::size_t autopilot = 0;  // ranked autopilot's games
  double seconds = 0;
};

// `count` runs, in one transaction: players' games of both controls, the
// autopilot's, verified games with nothing to rank and rejected ones. The
// verified ones carry `recording` (empty: none) and `verdict` as their file
// and replay.
SeedCounts Seed(const std::string& database, std::size_t count, const std::string& verdict,
                const std::string& recording);

// The board's table as the benchmark reads it, beside the server.
class RunTable {
 public:
  explicit RunTable(const std::string& database);
  ~RunTable();
  RunTable(const RunTable&) = delete;
  RunTable& operator=(const RunTable&) = delete;
  // (sha256, status) of every run.
  std::vector<std::pair<std::string, std::string>> Statuses();
  // The first moment a run was received and the last one a run was verified, in ms.
  std::pair<long long, long long> ReceivedToVerified();

 private:
  std::unique_ptr<soci::session> sql_;
};

// Nearest-rank percentile of `ms` (sorted on the way), 0 when empty.
double Percentile(std::vector<double>& ms, double fraction);

}  // namespace boardbench
