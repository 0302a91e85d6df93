#include "files.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/pc.h"

std::uint16_t IoError = 0;

namespace {

constexpr std::uint16_t kLastStandardHandle = 4;  // stdin, stdout, stderr, aux, prn stay open

// A failure replaces whatever was pending; success leaves it alone.
void Fail(std::uint16_t code) {
  if (code != 0) IoError = code;
}

// Closes the handle of an open file; the file counts as closed even when DOS
// reports an error. Written data is committed first so that it is on the disk
// once the file is closed, as DOS's close guarantees; data the disk did not
// take is a write error, as a full disk is.
void CloseHandle(FileVar& f) {
  if (f.handle > kLastStandardHandle) {
    if (pc::Files().Commit(f.handle) != 0) IoError = io::kDiskFull;
    Fail(pc::Files().Close(f.handle));
  }
  f.state = FileState::kClosed;
}

// Opening and creating share their rules: an open file is closed first, an
// unbound one cannot be opened.
template <typename OpenHandle>
void OpenWith(FileVar& f, OpenHandle open) {
  if (f.state == FileState::kOpen) CloseHandle(f);
  if (f.state == FileState::kNotBound) {
    IoError = io::kNotBound;
    return;
  }
  std::uint16_t handle = 0;
  std::uint16_t code = open(handle);
  if (code != 0) {
    IoError = code;
    return;
  }
  f.state = FileState::kOpen;
  f.handle = handle;
  f.recordSize = 1;
}

std::uint16_t Fnv1a16(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));  // folded to 16 bits
}

}  // namespace

std::string ProgramPath() {
  return pc::ProgramPath();
}

void BindFile(FileVar& f, const std::string& name) {
  // Binding an open file again would lose its handle for the rest of the run.
  if (f.state == FileState::kOpen) CloseHandle(f);
  f.state = FileState::kClosed;
  f.handle = 0;
  f.name = name;
}

void OpenFile(FileVar& f) {
  OpenWith(f, [&](std::uint16_t& handle) {
    return pc::Files().Open(f.name, platform::DosAccess::kReadWrite, handle);
  });
}

void OpenFileForReading(FileVar& f) {
  OpenWith(f, [&](std::uint16_t& handle) {
    return pc::Files().Open(f.name, platform::DosAccess::kRead, handle);
  });
}

void CreateFile(FileVar& f) {
  OpenWith(f, [&](std::uint16_t& handle) { return pc::Files().Create(f.name, handle); });
}

void CreateUniqueFile(FileVar& f, const std::string& stem) {
  BindFile(f, stem);
  OpenWith(f, [&](std::uint16_t& handle) {
    std::string path;
    std::uint16_t code = pc::Files().CreateUnique(stem, path, handle);
    if (code == 0) f.name = path;
    return code;
  });
}

void EraseLeftUniqueFiles(const std::string& stem) {
  pc::Files().EraseUniqueOfEndedPrograms(stem);
}

void LockFile(FileVar& f, const std::string& name) {
  BindFile(f, name);
  OpenWith(f, [&](std::uint16_t& handle) { return pc::Files().Lock(f.name, handle); });
}

void UnlockFile(FileVar& f) {
  if (f.state != FileState::kOpen) {
    IoError = io::kNotOpen;
    return;
  }
  Fail(pc::Files().Unlock(f.handle, f.name));
  f.state = FileState::kClosed;
}

void CloseFile(FileVar& f) {
  if (f.state != FileState::kOpen) {
    IoError = io::kNotOpen;
    return;
  }
  CloseHandle(f);
}

void ReadFileByte(FileVar& f, std::uint8_t& v) {
  if (f.state != FileState::kOpen) {
    IoError = io::kNotOpen;
    return;
  }
  std::uint8_t byte = 0;
  std::uint16_t done = 0;
  std::uint16_t code = pc::Files().Read(f.handle, &byte, 1, done);
  if (code != 0) {
    IoError = code;
  } else if (done == 0) {
    IoError = io::kReadPastEnd;
  } else {
    v = byte;
  }
}

void WriteFileByte(FileVar& f, std::uint8_t v) {
  if (f.state != FileState::kOpen) {
    IoError = io::kNotOpen;
    return;
  }
  std::uint16_t done = 0;
  std::uint16_t code = pc::Files().Write(f.handle, &v, 1, done);
  if (code != 0) {
    IoError = code;
  } else if (done == 0) {
    IoError = io::kDiskFull;
  }
}

void EraseFile(FileVar& f) {
  if (f.state == FileState::kNotBound) {
    IoError = io::kNotBound;
    return;
  }
  Fail(pc::Files().Delete(f.name));
}

void RenameFile(FileVar& from, const std::string& to) {
  if (from.state == FileState::kNotBound) {
    IoError = io::kNotBound;
    return;
  }
  if (from.state == FileState::kOpen) {
    IoError = io::kAccessDenied;  // DOS refuses to rename a file in use
    return;
  }
  std::uint16_t code = pc::Files().Rename(from.name, to);
  if (code != 0) {
    IoError = code;
    return;
  }
  from.name = to;  // the variable now names the file in its new place
}

std::int32_t FileLength(FileVar& f) {
  if (f.state != FileState::kOpen) {
    IoError = io::kNotOpen;
    return 0;
  }
  platform::DosFiles& files = pc::Files();
  std::uint32_t here = 0, end = 0, back = 0;
  std::uint16_t code = files.Seek(f.handle, platform::DosSeek::kCurrent, 0, here);
  if (code == 0) code = files.Seek(f.handle, platform::DosSeek::kEnd, 0, end);
  if (code == 0)
    code = files.Seek(f.handle, platform::DosSeek::kStart, static_cast<std::int32_t>(here), back);
  if (code != 0) {
    IoError = code;
    return 0;
  }
  return static_cast<std::int32_t>(end);
}

std::uint16_t TakeIoError() {
  std::uint16_t code = IoError;
  IoError = 0;
  return code;
}

ErrorPlace PlaceOf(const std::source_location& site) {
  std::string_view file = site.file_name();
  auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return {Fnv1a16(file), static_cast<std::uint16_t>(site.line())};
}

void CheckIo(std::source_location site) {
  if (IoError == 0) return;
  // The host learns of the error from the trace; the report is for the player.
  pc::Trace("\"event\":\"runtimeError\",\"code\":" + std::to_string(IoError));
  ErrorPlace place = PlaceOf(site);
  char report[48];
  std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(IoError), static_cast<unsigned>(place.segment),
                static_cast<unsigned>(place.offset));
  pc::ConsoleWrite(report);
  pc::Halt(IoError & 0xFF);
}
