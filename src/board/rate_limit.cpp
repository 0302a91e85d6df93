#include "rate_limit.h"

namespace board {

bool RateLimit::Allow(const std::string& address, long& retryAfter) {
  constexpr auto kMinute = std::chrono::minutes(1);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // The addresses of minutes gone are let go, so that the table stays small.
  if (now - lastSweep_ > kMinute) {
    std::erase_if(windows_, [&](const auto& w) { return now - w.second.start >= kMinute; });
    lastSweep_ = now;
  }
  Window& w = windows_[address];
  if (w.count == 0 || now - w.start >= kMinute) w = {now, 0};
  if (w.count >= perMinute_) {
    retryAfter = std::chrono::ceil<std::chrono::seconds>(w.start + kMinute - now).count();
    if (retryAfter < 1) retryAfter = 1;
    return false;
  }
  ++w.count;
  return true;
}

}  // namespace board
