// The server's replays: worker processes of this same program (started with
// --replay-worker, never through a shell), one replay at a time each, fed from
// one queue of bounded length. A worker past its time is killed and started
// anew; its run is answered as too slow.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"

namespace board {

struct PoolSettings {
  std::string program;  // this program, to start as a worker
  std::size_t workers = 1;
  std::chrono::seconds realTime{20};  // a replay's limit of real time
  std::size_t queueLimit = 64;        // replays waiting, beyond those running
};

class ReplayPool {
 public:
  explicit ReplayPool(PoolSettings settings);
  ~ReplayPool();  // lets the running replays end, drops those waiting
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  // Queues the replay of `recording`; `done` is called with its outcome on a
  // thread of the pool, before the future is ready. Nothing when the queue is full.
  std::optional<std::shared_future<Outcome>> Submit(std::string recording,
                                                    std::function<void(const Outcome&)> done);
  std::size_t Room();  // how many more replays the queue takes now

 private:
  struct Job {
    std::string recording;
    std::function<void(const Outcome&)> done;
    std::promise<Outcome> promise;
  };
  struct Worker {
    int pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
  };
  void Serve(std::size_t index);
  Outcome Replay(Worker& worker, const std::string& recording);
  bool Start(Worker& worker);
  static void Stop(Worker& worker);

  PoolSettings settings_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<Job> queue_;
  std::atomic<bool> closing_{false};
  std::vector<std::thread> threads_;
};

}  // namespace board
