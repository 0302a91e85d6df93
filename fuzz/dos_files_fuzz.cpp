// Any sequence of DOS file calls on files of every kind: regular ones, a
// read-only one, a FIFO, a directory, links to each and a dangling one, a
// link that leads out of the directory. No call waits, every answer is a DOS
// error code, at most 15 handles are ever open, the read-only file keeps its
// bytes, and nothing is made outside the directory but by a create or a
// rename onto a link (which write through it, as asked).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/dos_files.h"

namespace {

namespace fs = std::filesystem;
using platform::DosAccess;
using platform::DosFiles;
using platform::DosSeek;

struct Places {
  fs::path root, dir, outside;
};

const Places& Scratch() {
  static const Places places = [] {
    std::string pattern = fs::temp_directory_path().string() + "/rotorflug_fuzz_dos_XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    Places p{pattern, fs::path(pattern) / "game", fs::path(pattern) / "outside"};
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Scratch().root, ignored);
    });
    return p;
  }();
  return places;
}

const std::string kReadOnlyBytes = "the table nobody may change";

// The directory as every input starts from.
void Lay(const Places& p) {
  std::error_code ignored;
  fs::remove_all(p.dir, ignored);
  fs::remove_all(p.outside, ignored);
  fs::create_directories(p.dir);
  fs::create_directories(p.outside);
  FILE* f = std::fopen((p.dir / "plain").c_str(), "wb");
  std::fputs("0123456789", f);
  std::fclose(f);
  f = std::fopen((p.dir / "readonly").c_str(), "wb");
  std::fputs(kReadOnlyBytes.c_str(), f);
  std::fclose(f);
  chmod((p.dir / "readonly").c_str(), 0444);
  mkfifo((p.dir / "fifo").c_str(), 0644);
  fs::create_directory(p.dir / "dir");
  fs::create_symlink("plain", p.dir / "link_plain");
  fs::create_symlink("dir", p.dir / "link_dir");
  fs::create_symlink("fifo", p.dir / "link_fifo");
  fs::create_symlink("nothing_here", p.dir / "dangling");
  fs::create_symlink("loop", p.dir / "loop");
  fs::create_symlink(p.outside / "made_outside", p.dir / "leads_out");
}

const char* const kNames[] = {"plain",    "readonly",  "fifo",       "dir",   "link_plain",
                              "link_dir", "link_fifo", "dangling",   "loop",  "leads_out",
                              "new",      "l.dat",     "l.dat.lock", "dir/x", "missing/y"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool IsDosError(std::uint16_t code) {
  using namespace platform::dos;
  return code == 0 || code == kFileNotFound || code == kPathNotFound || code == kTooManyOpenFiles ||
         code == kAccessDenied || code == kInvalidHandle || code == kWriteProtected ||
         code == kGeneralFailure;
}

struct StopWaiting {};

bool IsLink(const std::string& path) {
  std::error_code ignored;
  return fs::is_symlink(path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Places& p = Scratch();
  Lay(p);
  bool throughTheLinkOut = false;
  {
    DosFiles files;
    files.JoinReadOnlyDirectory(p.dir.string(), (p.dir / "dir").string());
    // A lock this process holds already would be waited for: given up at once.
    files.SetWaitHook([] { throw StopWaiting{}; });
    std::vector<std::uint16_t> handles;
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const std::uint8_t op = next() % 13;
      const std::string path = (p.dir / kNames[next() % kNameCount]).string();
      const std::uint16_t handle = handles.empty() ? static_cast<std::uint16_t>(5 + next() % 4)
                                                   : handles[next() % handles.size()];
      std::uint16_t h = 0, done = 0, code = 0;
      std::uint8_t buffer[64] = {};
      std::uint32_t position = 0;
      try {
        switch (op) {
          case 0:
            code = files.Open(path, static_cast<DosAccess>(next() % 3), h);
            break;
          case 1:
            throughTheLinkOut |= IsLink(path);
            code = files.Create(path, h);
            break;
          case 2: {
            std::string made;
            code = files.CreateUnique(path + ".new.", made, h);
            break;
          }
          case 3:
            code = files.Lock(path, h);
            break;
          case 4:
            code = files.Unlock(handle, path);
            break;
          case 5:
            code = files.Close(handle);
            break;
          case 6:
            code = files.Read(handle, buffer, next() % sizeof buffer, done);
            break;
          case 7:
            code = files.Write(handle, data + at,
                               static_cast<std::uint16_t>(std::min<std::size_t>(next(), size - at)),
                               done);
            break;
          case 8:
            code = files.Seek(handle, static_cast<DosSeek>(next() % 3),
                              static_cast<std::int8_t>(next()), position);
            break;
          case 9:
            code = files.Commit(handle);
            break;
          case 10:
            code = files.Delete(path);
            break;
          case 11: {
            const std::string to = (p.dir / kNames[next() % kNameCount]).string();
            throughTheLinkOut |= IsLink(to);
            code = files.Rename(path, to);
            break;
          }
          case 12:
            files.EraseUniqueOfEndedPrograms(path + ".new.");
            break;
        }
      } catch (const StopWaiting&) {
        code = platform::dos::kAccessDenied;
      }
      FUZZ_CHECK(IsDosError(code));
      if (code == 0 && op <= 3) handles.push_back(h);
      if (code == 0 && (op == 4 || op == 5)) std::erase(handles, handle);
      FUZZ_CHECK(handles.size() <= 15);
    }
  }
  // A read-only file may be moved, never changed: where one is, it is whole.
  for (const auto& e : fs::recursive_directory_iterator(p.dir)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222)) continue;
    FILE* f = std::fopen(e.path().c_str(), "rb");
    char back[64] = {};
    const std::size_t n = f ? std::fread(back, 1, sizeof back, f) : 0;
    if (f) std::fclose(f);
    FUZZ_CHECK(std::string(back, n) == kReadOnlyBytes);
  }
  if (!throughTheLinkOut) FUZZ_CHECK(fs::is_empty(p.outside));
  return 0;
}
