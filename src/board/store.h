// The board's runs in one SQL database through SOCI: a SQLite file of its own
// (WAL, synced on every commit) or a PostgreSQL that several servers share.
// A server holds nothing the database does not, so any of them can answer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace board {

// The database cannot be reached (or is busy past waiting): answered as 503.
class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a replay found of a run.
struct Outcome {
  bool verified = false;
  std::string error;                     // why not, for programs ("not_verified", "too_slow")
  std::string problem;                   // why not, for people
  std::string verdict;                   // the replay's JSON, as --verify gives it
  std::optional<std::string> name;       // UTF-8
  std::optional<std::string> nameCp437;  // as the game stored it, in hex
  long long score = 0;
  long long levels = 0;
  bool won = false;
  std::string control;  // "mouse", "joystick" or ""
  bool autopilot = false;
  bool ranked = false;  // a finished game: on the board (the autopilot's, apart)
  long long gameMs = 0;

  // A replay stopped by this machine (its time ran out, its worker died)
  // says nothing of the game: the run keeps its file and may be replayed.
  bool SaysNothingOfTheGame() const { return error == "too_slow" || error == "replay_failed"; }
};

struct Run {
  long long id = 0;
  std::string sha256;
  std::string status;  // "pending", "verified" or "rejected"
  long long receivedMs = 0;
  std::optional<long long> verifiedMs;
  Outcome outcome;  // when not pending
};

struct BoardQuery {
  std::optional<std::string> control;  // mouse or joystick; both when none
  bool autopilot = false;              // the autopilot's games, never mixed with players'
  long long offset = 0;
  long long limit = 20;
};

struct BoardPage {
  long long total = 0;
  std::vector<Run> runs;  // best first; the same score: the earlier run first
};

class Store {
 public:
  // `database`: "sqlite:PATH" or "postgresql://...". Throws std::runtime_error
  // with one line when it is neither, or cannot be opened or set up.
  Store(const std::string& database, std::size_t sessions);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool Reachable();

  // The run of `sha256`, stored now as pending (claimed until `claimedUntilMs`)
  // when there is none: its id and whether it is new. Committed on return.
  std::pair<long long, bool> AddPending(const std::string& sha256, const std::string& recording,
                                        long long nowMs, long long claimedUntilMs);
  std::optional<Run> Find(long long id);
  std::optional<std::string> Recording(long long id);
  // A pending run's outcome; a run already finished (by another server) stays as it is.
  void Finish(long long id, const Outcome& outcome, long long nowMs);
  // A rejected run back to pending, to be replayed again (a replay that ran
  // out of real time says nothing of the game).
  void Retry(long long id);
  // Pending runs no server has claimed since `nowMs`, claimed until `untilMs`.
  std::vector<long long> ClaimPending(long long nowMs, long long untilMs, std::size_t most);
  // This server's claim on a pending run let go: it could not queue it.
  void Release(long long id);
  // Every claim let go: at a start, the runs a killed server held are replayed.
  void ReleaseClaims();
  BoardPage Board(const BoardQuery& query);

  class Lease;

 private:
  void Connect(soci::session& session);
  std::string database_;
  bool sqlite_ = false;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<soci::session>> sessions_;
  std::vector<bool> free_;
  std::vector<bool> broken_;
};

}  // namespace board
