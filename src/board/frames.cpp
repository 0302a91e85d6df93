/*
 * Moves whole messages through a pipe, however the kernel splits them. WriteFrame puts length and
 * bytes in one buffer and writes until it is empty; ReadFrame reads the 4 length bytes, checks
 * them, then reads the body, both through ReadAll and under one deadline.
 */
#include "frames.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace board {

namespace {

bool ReadAll(int fd, char* data, std::size_t size,
             std::optional<std::chrono::steady_clock::time_point> deadline) {
  while (size > 0) {
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      // poll takes its wait as an int, so it is cut to a minute and the time left is worked out
      // anew each round.
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (ready == 0) continue;
    }
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFrame(int fd, std::string_view message) {
  const auto n = static_cast<std::uint32_t>(message.size());
  // A message of 300 bytes, 0x12C, starts with 2C 01 00 00.
  std::string frame = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  frame.append(message);
  std::string_view rest = frame;
  while (!rest.empty()) {
    const ssize_t w = write(fd, rest.data(), rest.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

std::optional<std::string> ReadFrame(
    int fd, std::size_t limit, std::optional<std::chrono::steady_clock::time_point> deadline) {
  unsigned char head[4];
  if (!ReadAll(fd, reinterpret_cast<char*>(head), sizeof head, deadline)) return std::nullopt;
  // The top byte is widened first: shifted as an int, 0x80 would run into the sign bit.
  const std::uint32_t length =
      head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  // Checked before the string is made, so that a garbled length cannot claim up to 4 GiB.
  if (length > limit) return std::nullopt;
  std::string message(length, '\0');
  if (!ReadAll(fd, message.data(), length, deadline)) return std::nullopt;
  return message;
}

}  // namespace board
