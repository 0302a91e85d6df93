// The settings file as the window finds it on disk, with the key names the
// window knows, and the window's size written back into it. The first byte
// says what stands at rotorflug.conf (a file, a link to one, a dangling link,
// a FIFO, a directory) and the two after it the window's size; the rest is
// the text.
// Reading never waits and never fails to answer; every warning is one line.
// A write-back that succeeds reads back as that size, keeps the link and
// leaves no file of its own beside the settings (and removes one a killed
// program left); one that fails leaves what was there as it was.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop_settings.h"
#include "app/settings_file.h"
#include "fuzz_check.h"
#include "fuzz_pc.h"

namespace {

namespace fs = std::filesystem;

enum Shape : std::uint8_t { kFile, kLinkToFile, kDanglingLink, kLinkNowhere, kFifo, kDirectory };
constexpr int kShapes = 6;

std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A process id that is surely free: a child's that ended and was reaped.
pid_t EndedProcess() {
  static const pid_t ended = [] {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  return ended;
}

bool OneLine(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos && s.find('\r') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto shape = static_cast<Shape>(data[0] % kShapes);
  // Sizes from 0 to 20400: those the file cannot hold are kept as the nearest it can.
  const int width = data[1] * 80, height = data[2] * 80;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  fuzz::ClearScratchDir();
  const fs::path dir = fuzz::ScratchDir();
  const fs::path conf = dir / "rotorflug.conf";
  fs::path file = conf;  // what holds the text, behind a link
  switch (shape) {
    case kFile:
      fuzz::WriteFile("rotorflug.conf", data + 3, size - 3);
      break;
    case kLinkToFile:
      fuzz::WriteFile("kept.conf", data + 3, size - 3);
      fs::create_symlink("kept.conf", conf);
      file = dir / "kept.conf";
      break;
    case kDanglingLink:
      fs::create_symlink("later.conf", conf);
      file = dir / "later.conf";
      break;
    case kLinkNowhere:
      fs::create_symlink("gone/later.conf", conf);
      file = dir / "gone" / "later.conf";
      break;
    case kFifo:
      FUZZ_CHECK(::mkfifo(conf.c_str(), 0600) == 0);
      break;
    case kDirectory:
      fs::create_directory(conf);
      break;
  }
  const bool regular = shape == kFile || shape == kLinkToFile;
  const std::string leftover = "rotorflug.conf.new." + std::to_string(EndedProcess()) + ".aB3xYz";
  if (shape == kFile) fuzz::WriteFile(leftover, data, 1);

  std::vector<std::string> warnings;
  app::HostSettings s = app::ReadSettings(conf.string(), app::IsKeyName, warnings);
  for (const std::string& w : warnings) FUZZ_CHECK(OneLine(w));
  if (!regular) FUZZ_CHECK(!s.scale && !s.width && !s.volume && !s.stickLeft);
  if (shape == kFifo) FUZZ_CHECK(warnings.size() == 1);
  for (const auto* key : {&s.stickLeft, &s.stickRight, &s.button1, &s.button2}) {
    if (*key) FUZZ_CHECK(app::IsKeyName(**key));
  }

  std::string error;
  const bool saved = app::SaveWindowSize(conf.string(), width, height, error);
  if (saved) {
    std::vector<std::string> again;
    app::HostSettings back = app::ParseSettings(Read(file), "f", app::IsKeyName, again);
    FUZZ_CHECK(back.width == std::clamp(width, 100, 16384));
    FUZZ_CHECK(back.height == std::clamp(height, 100, 16384));
    if (shape == kDanglingLink) FUZZ_CHECK(again.empty());  // the game's own file
    if (shape != kFile) FUZZ_CHECK(fs::is_symlink(conf));
    for (const auto& e : fs::directory_iterator(dir)) {
      FUZZ_CHECK(e.path().filename().string().rfind("rotorflug.conf.", 0) != 0);
    }
  } else {
    FUZZ_CHECK(OneLine(error));
    if (regular) FUZZ_CHECK(Read(file) == text);
    FUZZ_CHECK(shape != kDanglingLink);  // its directory is there
  }
  if (shape == kFifo) FUZZ_CHECK(!saved && fs::is_fifo(conf));
  if (shape == kDirectory) FUZZ_CHECK(!saved && fs::is_directory(conf));
  if (shape == kLinkNowhere) FUZZ_CHECK(!saved && !fs::exists(dir / "gone"));
  return 0;
}
