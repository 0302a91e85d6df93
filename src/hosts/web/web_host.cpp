#include "web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "hosts/common/pc_keys.h"
#include "hosts/web/page_bridge.h"
#include "platform/input.h"
#include "platform/machine.h"

namespace web {

namespace {

using platform::InputEvent;
using platform::Machine;
using platform::Nanos;

constexpr Nanos kMaxLag = 250 * platform::kMillisecond;  // behind real time by more: skip it
constexpr double kYieldEveryMs = 16.0;   // the browser gets its turn at least this often
constexpr double kPresentEveryMs = 8.0;  // retraces closer together than this are not drawn
constexpr double kSaveCheckEveryMs = 250.0;
constexpr double kStickDeadZone = 0.12;
constexpr std::size_t kLargestSavedFile = 64 * 1024;
constexpr char kStorageKey[] = "l.dat";

// The whole file, or nothing when it cannot be read (or is larger than a saved file may be).
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  std::array<std::uint8_t, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.size() > kLargestSavedFile) break;
  }
  bool ok = !std::ferror(f) && bytes.size() <= kLargestSavedFile;
  std::fclose(f);
  return ok;
}

}  // namespace

WebHost::WebHost(std::string savedFile)
    : savedFile_(std::move(savedFile)),
      indices_(platform::kScreenWidth * platform::kScreenHeight),
      rgba_(platform::kScreenWidth * platform::kScreenHeight * 4),
      realBase_(emscripten_get_now()),
      lastYield_(realBase_),
      sound_(hosts::SoundRenderer::kDefaultRate) {}

void WebHost::RestoreSavedFile() {
  std::vector<std::uint8_t> bytes(kLargestSavedFile);
  std::int32_t n =
      rf_storage_get(kStorageKey, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  if (n < 0 || static_cast<std::size_t>(n) > bytes.size()) return;
  bytes.resize(static_cast<std::size_t>(n));
  std::FILE* f = std::fopen(savedFile_.c_str(), "wb");
  if (!f) return;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) {
    savedBytes_ = std::move(bytes);
    savedKnown_ = true;
  }
}

void WebHost::UseScript(const hosts::Script& script, Machine& machine) {
  for (const InputEvent& e : script.events) machine.QueueInput(e);
  screenshots_ = script.screenshots;
  std::stable_sort(screenshots_.begin(), screenshots_.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  scripted_ = !script.events.empty();
}

Nanos WebHost::RealNow() const {
  return static_cast<Nanos>((emscripten_get_now() - realBase_) * 1e6) - baseShift_;
}

void WebHost::Yield(int ms) {
  emscripten_sleep(static_cast<unsigned>(std::max(ms, 0)));
  lastYield_ = emscripten_get_now();
}

void WebHost::HoldTo(Machine& machine, Nanos time) {
  if (time <= caughtUp_) return;  // retraces passed in a wait that real time has seen through
  Nanos real = RealNow();
  if (real - time > kMaxLag) {
    // The machine fell behind (a busy page, a hidden tab): go on from here, do not race.
    baseShift_ += real - time;
    return;
  }
  while (time - real >= platform::kMillisecond) {
    Yield(static_cast<int>((time - real) / platform::kMillisecond));
    PumpEvents(machine, time);
    real = RealNow();
  }
}

void WebHost::OnRetrace(Machine& machine, Nanos time) {
  HoldTo(machine, time);
  if (emscripten_get_now() - lastYield_ >= kYieldEveryMs) Yield(0);
  PumpEvents(machine, time);
  FeedSound(machine);
  KeepSavedFile();

  bool shot = nextScreenshot_ < screenshots_.size() && screenshots_[nextScreenshot_].time <= time;
  double now = emscripten_get_now();
  presentPending_ = true;
  if (shot || now - lastPresent_ >= kPresentEveryMs) {
    Present(machine);
    lastPresent_ = now;
  }
  while (nextScreenshot_ < screenshots_.size() && screenshots_[nextScreenshot_].time <= time) {
    rf_capture(screenshots_[nextScreenshot_].file.c_str());
    ++nextScreenshot_;
  }
}

Nanos WebHost::Idle(Machine& machine, Nanos until) {
  // Sleep until real time reaches `until`, waking for input. Input goes in
  // just after the machine's present moment, never at it, so that the PC
  // meets it as it meets an event of a script.
  for (;;) {
    FeedSound(machine);
    KeepSavedFile();
    Nanos real = RealNow();
    if (real - until > kMaxLag) {
      baseShift_ += real - until;
      real = until;
    }
    Nanos at = std::clamp(real, machine.Now() + 1, until);
    if (PumpEvents(machine, at)) return caughtUp_ = at;
    if (real >= until) {
      if (emscripten_get_now() - lastYield_ >= kYieldEveryMs) Yield(0);
      return caughtUp_ = until;
    }
    // A picture left out while catching up is shown before the wait.
    if (presentPending_) Present(machine);
    Nanos wait = std::min<Nanos>(until - real, 10 * platform::kMillisecond);
    Yield(std::max(1, static_cast<int>(wait / platform::kMillisecond)));
  }
}

void WebHost::Queue(Machine& machine, const InputEvent& e, bool& queued) {
  machine.QueueInput(e);
  queued = true;
}

bool WebHost::PumpEvents(Machine& machine, Nanos at) {
  bool queued = false;
  // A script plays alone; the player takes over once its last event is in.
  if (scripted_ && machine.PendingInput() == 0) scripted_ = false;
  std::int32_t ints[2];
  double reals[2];
  char name[16];
  for (;;) {
    auto kind = static_cast<PageEvent>(rf_take_event(ints, reals, name, sizeof name));
    if (kind == PageEvent::kNone) break;
    if (scripted_) continue;
    switch (kind) {
      case PageEvent::kKeyName:
        if (auto k = hosts::PcKeyForName(name)) {
          Queue(machine, InputEvent::Key(at, k->character, k->scan), queued);
        }
        break;
      case PageEvent::kCharacter:
        if (auto k = hosts::PcKeyForCharacter(static_cast<char32_t>(ints[0]))) {
          Queue(machine, InputEvent::Key(at, k->character, k->scan), queued);
        }
        break;
      case PageEvent::kStickKey:
        (ints[0] < 0 ? keyLeft_ : keyRight_) = ints[1] != 0;
        UpdateKeyStick(machine, at, queued);
        break;
      case PageEvent::kButtonKey:
        if (ints[0] == 1 || ints[0] == 2) {
          keyButtons_[ints[0]] = ints[1] != 0;
          SetButton(machine, ints[0], keyButtons_[ints[0]] || padButtons_[ints[0]], at, queued);
        }
        break;
      case PageEvent::kMouseMove: {
        mouseRemainderX_ += reals[0];
        mouseRemainderY_ += reals[1];
        auto dx = static_cast<std::int32_t>(mouseRemainderX_);
        auto dy = static_cast<std::int32_t>(mouseRemainderY_);
        mouseRemainderX_ -= dx;
        mouseRemainderY_ -= dy;
        if (dx || dy) Queue(machine, InputEvent::MouseMove(at, dx, dy), queued);
        break;
      }
      case PageEvent::kMouseButton:
        if (ints[0] == 0 || ints[0] == 1) {
          Queue(machine,
                InputEvent::MouseButton(at, static_cast<std::uint8_t>(ints[0]), ints[1] != 0),
                queued);
        }
        break;
      case PageEvent::kReleaseAll:
        keyLeft_ = keyRight_ = false;
        UpdateKeyStick(machine, at, queued);
        for (int b = 1; b <= 2; ++b) {
          keyButtons_[b] = false;
          SetButton(machine, b, padButtons_[b], at, queued);
        }
        break;
      case PageEvent::kNone:
        break;
    }
  }
  if (!scripted_) PollGamepad(machine, at, queued);
  return queued;
}

void WebHost::PollGamepad(Machine& machine, Nanos at, bool& queued) {
  double x = 0.0;
  std::int32_t state = 0;
  bool connected = rf_gamepad(&x, &state) != 0;
  if (!connected && !padConnected_) return;
  padConnected_ = connected;
  double m = std::fabs(x) < kStickDeadZone
                 ? 0.0
                 : std::copysign((std::fabs(x) - kStickDeadZone) / (1.0 - kStickDeadZone), x);
  padAxis_ = std::clamp(m, -1.0, 1.0);
  padLeft_ = (state & kPadLeft) != 0;
  padRight_ = (state & kPadRight) != 0;
  UpdateKeyStick(machine, at, queued);
  padButtons_[1] = (state & kPadButton1) != 0;
  padButtons_[2] = (state & kPadButton2) != 0;
  for (int b = 1; b <= 2; ++b) SetButton(machine, b, keyButtons_[b] || padButtons_[b], at, queued);
}

void WebHost::UpdateKeyStick(Machine& machine, Nanos at, bool& queued) {
  double keys = ((keyRight_ || padRight_) ? 1.0 : 0.0) - ((keyLeft_ || padLeft_) ? 1.0 : 0.0);
  SetAxis(machine, keys != 0.0 ? keys : padAxis_, at, queued);
}

void WebHost::SetAxis(Machine& machine, double x, Nanos at, bool& queued) {
  if (x == axis_) return;
  axis_ = x;
  Queue(machine, InputEvent::JoyAxis(at, x), queued);
}

void WebHost::SetButton(Machine& machine, int button, bool down, Nanos at, bool& queued) {
  if (buttons_[button] == down) return;
  buttons_[button] = down;
  Queue(machine, InputEvent::JoyButton(at, static_cast<std::uint8_t>(button), down), queued);
}

void WebHost::OnVideoModeChange(Machine&, bool graphics) {
  rf_video_mode(graphics ? 1 : 0);
}

void WebHost::Present(const Machine& machine) {
  presentPending_ = false;
  std::array<std::uint32_t, 256> lut;
  for (int i = 0; i < 256; ++i) {
    const auto& c = machine.vga().dac(i);
    // RGBA in memory order, as the canvas takes it.
    lut[static_cast<std::size_t>(i)] =
        0xFF000000u | std::uint32_t{platform::Vga::Expand6To8(c[2])} << 16 |
        std::uint32_t{platform::Vga::Expand6To8(c[1])} << 8 | platform::Vga::Expand6To8(c[0]);
  }
  machine.vga().RenderIndices(machine.LatchedStartAddress(), indices_.data());
  if (shown_ && lut == shownLut_ && indices_ == shownIndices_)
    return;  // the canvas shows it already
  shown_ = true;
  shownLut_ = lut;
  shownIndices_ = indices_;
  for (std::size_t i = 0; i < indices_.size(); ++i) {
    std::uint32_t v = lut[indices_[i]];
    rgba_[4 * i] = static_cast<std::uint8_t>(v);
    rgba_[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    rgba_[4 * i + 2] = static_cast<std::uint8_t>(v >> 16);
    rgba_[4 * i + 3] = 0xFF;
  }
  rf_present(rgba_.data());
}

void WebHost::FeedSound(Machine& machine) {
  if (machine.Now() <= sound_.renderedUntil()) return;
  samples_.clear();
  sound_.Render(machine.speaker().timeline(), machine.Now(), samples_);
  machine.speaker().DiscardBefore(sound_.renderedUntil());
  // Before the player's first click or key the page has no sound yet: those samples are dropped.
  if (!samples_.empty()) rf_audio_push(samples_.data(), static_cast<std::int32_t>(samples_.size()));
}

// The game writes the high-score table to a new file and renames it over the
// old one; whatever the file holds when it has changed goes to the browser's
// storage, so that the table outlives the page.
void WebHost::KeepSavedFile() {
  double now = emscripten_get_now();
  if (now - lastSaveCheck_ < kSaveCheckEveryMs) return;
  lastSaveCheck_ = now;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(savedFile_, bytes)) return;
  if (savedKnown_ && bytes == savedBytes_) return;
  rf_storage_put(kStorageKey, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  savedBytes_ = std::move(bytes);
  savedKnown_ = true;
}

void WebHost::OnConsoleOutput(std::string_view cp437) {
  std::string text = decoder_.Feed(cp437);
  if (!text.empty()) rf_console(text.c_str());
}

void WebHost::OnTrace(std::string_view line) {
  rf_trace(std::string(line).c_str());
}

void WebHost::Finish(Machine& machine, int code) {
  FeedSound(machine);
  std::string text = decoder_.Flush();
  if (!text.empty()) rf_console(text.c_str());
  lastSaveCheck_ = 0.0;
  KeepSavedFile();
  rf_finished(code);
}

}  // namespace web
