// The board's HTTP API, in JSON:
//   POST /api/runs                a recording: checked, stored, replayed, answered
//   GET  /api/runs/ID             one run and what its replay showed
//   GET  /api/runs/ID/recording   its file, to watch
//   GET  /api/board               the best verified games, with filters and paging
//   GET  /healthz                 whether the database is reachable
// and, when given, the page at /.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "board/rate_limit.h"
#include "board/replay_pool.h"
#include "board/store.h"

namespace httplib {
class Server;
}

namespace board {

struct ServiceSettings {
  std::chrono::seconds answerWithin{10};  // a submission's wait for its replay
  std::chrono::seconds bodyWithin{10};    // a client's time to send its body
  long submissionsPerMinute = 30;
  long requestsPerMinute = 1200;
  std::optional<std::string> page;
};

class BoardService {
 public:
  BoardService(Store& store, ReplayPool& pool, ServiceSettings settings);

  void Install(httplib::Server& server);

  // Pending runs no server holds (left by a restart, or past a full queue)
  // to the pool, as far as it has room. Called every few seconds.
  void Sweep();

 private:
  // Queues the run's replay, whose outcome is stored when it comes; nothing
  // when the queue is full, and then the run's claim is let go.
  std::optional<std::shared_future<Outcome>> Replay(long long id, std::string recording);

  Store& store_;
  ReplayPool& pool_;
  ServiceSettings settings_;
  RateLimit submissions_;
  RateLimit requests_;
};

// Milliseconds since 1970, as the board stores times.
long long NowMs();

}  // namespace board
