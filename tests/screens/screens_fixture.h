// The screens run on a fresh emulated PC whose program lives in a temporary
// directory of its own, with every game global at its start value.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "game/main_sequence.h"
#include "graphics/video.h"
#include "platform/pc.h"
#include "support/pc_fixture.h"

namespace rotorflug::testing {

using platform::InputEvent;
using platform::kMillisecond;
using platform::Nanos;
using Bytes = std::vector<std::uint8_t>;
using Screen = std::vector<std::uint8_t>;  // 320 x 200 palette indices

constexpr std::uint8_t kEsc = 27, kEnter = 13, kBackspace = 8, kTab = 9;
constexpr std::uint8_t kScanEsc = 0x01, kScanEnter = 0x1C, kScanBackspace = 0x0E, kScanTab = 0x0F;
constexpr std::uint8_t kScanRight = 0x4D;

class ScreensTest : public PcTest {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "rotorflug-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Boot({});
  }
  void TearDown() override {
    PcTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A new machine with the program in the test's directory, the game at its start.
  void Boot(platform::MachineConfig config) {
    config.programPath = dir_ + "/ROTORFLG.EXE";
    Reboot(std::move(config));
    ResetAllGlobals();
    GameState.ProgramDirectory = dir_ + "/";
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The six level files, empty landscapes of `bytes` bytes each.
  void WriteLevels(std::size_t bytes = 176) const {
    for (int n = 1; n <= 6; ++n) WriteFile("lev" + std::to_string(n) + ".lev", Bytes(bytes, 0));
  }

  // Virtual time `ms` milliseconds from now.
  Nanos At(std::int64_t ms) { return machine().Now() + ms * kMillisecond; }
  void Key(std::int64_t ms, std::uint8_t ch, std::uint8_t scan = 0) {
    machine().QueueInput(InputEvent::Key(At(ms), ch, scan));
  }
  void MouseClick(std::int64_t downMs, std::int64_t upMs) {
    machine().QueueInput(InputEvent::MouseButton(At(downMs), 0, true));
    machine().QueueInput(InputEvent::MouseButton(At(upMs), 0, false));
  }

  // The picture as the game's screens leave it in mode 13h.
  Screen Shown() {
    Screen s(320 * 200);
    machine().vga().RenderIndices(machine().LatchedStartAddress(), s.data());
    return s;
  }
  static std::uint8_t Pixel(const Screen& s, int x, int y) { return s[y * 320 + x]; }

  // What `draw` puts on a cleared mode 13h screen of another PC: the oracle
  // for texts and boxes the screens draw with the graphics layer.
  template <typename Draw>
  Screen Drawn(Draw draw) {
    platform::Machine scratch;
    pc::Attach(&scratch);
    SetVideoMode(0x13);
    draw();
    Screen s(320 * 200);
    scratch.vga().RenderIndices(0, s.data());
    pc::Attach(machine_.get());
    return s;
  }
  // The rectangle (x0, y0)..(x1, y1), both included, of a screen.
  static Screen Region(const Screen& s, int x0, int y0, int x1, int y1) {
    Screen r;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) r.push_back(s[y * 320 + x]);
    return r;
  }

  bool Traced(const std::string& screen) const {
    const std::string field = "\"name\":\"" + screen + "\"";
    for (const std::string& line : machine_->TraceLines()) {
      if (line.find(field) != std::string::npos) return true;
    }
    return false;
  }

  // Runs `body` in a child process as an unprivileged user (the tests may run
  // as root, whom the system lets open any file) and answers its exit status;
  // kCannotDropPrivileges when that user cannot be taken on.
  static constexpr int kCannotDropPrivileges = 200;
  int RunUnprivileged(const std::function<int()>& body) {
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(kCannotDropPrivileges);
      }
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Files the unprivileged user may open for reading and writing, one read-only.
  void ShareFiles(const std::string& readOnly) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      ::chmod(entry.path().c_str(), 0666);
    }
    ::chmod(PathOf(readOnly).c_str(), 0444);
  }

  std::string dir_;
};

}  // namespace rotorflug::testing

namespace rotorflug::testing {

// The mouse position the driver makes of single mickeys: 8 position steps per
// `ratio` mickeys, the rest carried to the next motion, clamped to 0..100.
// Moves the pointer to `target` with one event per mickey.
class MousePointer {
 public:
  explicit MousePointer(int ratio = 15) : ratio_(ratio) {}
  void MoveTo(platform::Machine& m, Nanos t, int target) {
    while (x_ != target) {
      int mickey = target > x_ ? 1 : -1;
      remainder_ += mickey * 8;
      int step = remainder_ / ratio_;
      remainder_ -= step * ratio_;
      x_ = std::clamp(x_ + step, 0, 100);
      m.QueueInput(InputEvent::MouseMove(t, mickey, 0));
    }
  }
  int x() const { return x_; }

 private:
  int ratio_;
  int x_ = 0;
  int remainder_ = 0;
};

// The PIT divisor of a tone, and the tones the speaker sounded from `since`:
// one entry per change, 0 for silence.
inline std::uint32_t Divisor(std::uint32_t hz) {
  return 1193180u / hz;
}
inline std::vector<std::uint32_t> Tones(std::span<const platform::ToneState> states,
                                        Nanos since = 0) {
  std::vector<std::uint32_t> heard;
  for (const platform::ToneState& s : states) {
    if (s.time < since) continue;
    std::uint32_t d = s.sounding() ? s.divisor : 0;
    if (heard.empty() || heard.back() != d) heard.push_back(d);
  }
  if (!heard.empty() && heard.front() == 0) heard.erase(heard.begin());
  return heard;
}

}  // namespace rotorflug::testing

namespace rotorflug::testing {

// Names a parameterised case after its `what`, in letters, digits and '_'.
struct WhatName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& p) const {
    std::string n = p.param.what;
    for (char& c : n) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return n;
  }
};

}  // namespace rotorflug::testing
