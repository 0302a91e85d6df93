// At most so many requests a minute from one address: a flood from one
// machine is answered 429 and does not crowd out the others.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
 public:
  explicit RateLimit(long perMinute) : perMinute_(perMinute) {}

  // True when `address` may make one more request now; otherwise false, and
  // `retryAfter` the seconds until it may.
  bool Allow(const std::string& address, long& retryAfter);

 private:
  struct Window {
    std::chrono::steady_clock::time_point start;
    long count = 0;
  };
  long perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace board
