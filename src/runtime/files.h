// File access with a pending error code, and the fatal error report, as the
// DOS runtime of the game's time did it. Failures never throw: they leave a
// code in IoError for TakeIoError, or end the program through CheckIo.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

enum class FileState : std::uint8_t { kNotBound, kClosed, kOpen };

struct FileVar {
  FileState state = FileState::kNotBound;
  std::uint16_t handle = 0;
  std::uint16_t recordSize = 0;
  std::string name;  // a host path, whole
};

// Codes the game can see in IoError.
namespace io {
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kReadPastEnd = 100;
constexpr std::uint16_t kDiskFull = 101;
constexpr std::uint16_t kNotBound = 102;
constexpr std::uint16_t kNotOpen = 103;
}  // namespace io

extern std::uint16_t IoError;

// The running program's full path, as long as the host's path is.
std::string ProgramPath();

// File names are host paths, kept whole: longer than DOS's 79 characters and
// than a text's 255.
void BindFile(FileVar& f, const std::string& name);
void OpenFile(FileVar& f);  // an existing file, for reading and writing
// An existing file, for reading only: a read-only file or medium opens too.
void OpenFileForReading(FileVar& f);
void CreateFile(FileVar& f);  // created empty, or cut to length 0
// Creates a new file named `stem` and a few characters of its own, bound to f.
void CreateUniqueFile(FileVar& f, const std::string& stem);
// Erases what CreateUniqueFile made with `stem` for copies of the program that
// ended without taking it away (killed, or the power gone). Leaves no error.
void EraseLeftUniqueFiles(const std::string& stem);
// Binds f to the lock file `name` and holds it: made when missing, held by one
// copy of the program at a time, and another copy's LockFile waits until this
// one's UnlockFile, which lets it go and erases it.
void LockFile(FileVar& f, const std::string& name);
void UnlockFile(FileVar& f);
void CloseFile(FileVar& f);
void ReadFileByte(FileVar& f, std::uint8_t& v);
void WriteFileByte(FileVar& f, std::uint8_t v);
void EraseFile(FileVar& f);
// Puts the file `from` (closed) in the place of the file named `to` in one step.
void RenameFile(FileVar& from, const std::string& to);
std::int32_t FileLength(FileVar& f);

std::uint16_t TakeIoError();

// Returns only when IoError is 0; otherwise writes "Runtime error NNN at
// XXXX:YYYY." (the place of this check) and ends the program with the code.
void CheckIo(std::source_location site = std::source_location::current());

// The place a check site reports: a fixed pair of 16-bit numbers per site.
struct ErrorPlace {
  std::uint16_t segment;
  std::uint16_t offset;
};
ErrorPlace PlaceOf(const std::source_location& site);
