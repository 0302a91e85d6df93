// Files from outside read whole, but never more than a limit: scripts and
// recordings, the settings file, the page's saved table. Memory and time stay
// bounded whatever the path names (/dev/zero, a FIFO without a writer, a
// directory), and a stop signal ends a wait.
#pragma once

#include <cstddef>
#include <string>

namespace hosts {

// The most a file from outside (a script, a level) may hold: a whole recorded
// game is about 100 KB, so this only stops /dev/zero and the like.
constexpr std::size_t kInputFileLimit = std::size_t{64} << 20;

enum class FileRead { kRead, kMissing, kCannotOpen, kCannotRead, kTooLarge, kNotRegular, kStopped };

// What a reader does with a file that is not a regular one (a FIFO, a
// terminal, a device): read it, or refuse it unopened, as the game does its
// own files.
enum class SpecialFiles { kRead, kRefuse };

// Reads the whole file at `path` into `content`, but never more than `limit`
// + 1 bytes of it. On failure `reason` is the system's reason (kMissing: there
// is no such file) or, for kTooLarge, "larger than 64 MiB", for kNotRegular
// "not a regular file". A directory is kCannotRead. A FIFO, a pipe or a
// terminal is read until its writer ends it, or until a stop signal comes
// (StopSignal): kStopped, "stopped by SIGTERM".
FileRead ReadFileWithLimit(const std::string& path, std::size_t limit, std::string& content,
                           std::string& reason, SpecialFiles special = SpecialFiles::kRead);

}  // namespace hosts
