// Messages between the server and its replay workers over pipes: a length of
// 4 bytes, lowest first, then that many bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace board {

constexpr std::size_t kLargestFrame = std::size_t{16} << 20;

bool WriteFrame(int fd, std::string_view message);

// The next message; nothing at the pipe's end, on an error, for one longer
// than `limit`, or when `deadline` passes first.
std::optional<std::string> ReadFrame(
    int fd, std::size_t limit,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace board
