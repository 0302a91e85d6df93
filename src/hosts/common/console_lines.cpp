/*
 * Decoded text gathers in pending_ until a newline ends it; Feed cuts off the whole lines and
 * Flush hands out the rest.
 */
#include "console_lines.h"

namespace hosts {

std::vector<std::string> ConsoleLines::Feed(std::string_view cp437) {
  pending_ += decoder_.Feed(cp437);
  std::vector<std::string> lines;
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    // A newline at position 0 is a blank line: dropped here, but still erased below.
    if (end > 0) lines.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return lines;
}

std::string ConsoleLines::Flush() {
  std::string rest = pending_ + decoder_.Flush();
  pending_.clear();
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

}  // namespace hosts
