#include "web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "hosts/common/bounded_read.h"
#include "hosts/common/recording.h"
#include "hosts/common/script_writer.h"
#include "hosts/common/shipped_levels.h"
#include "hosts/web/page_bridge.h"
#include "platform/machine.h"

namespace web {

namespace {

using platform::kMillisecond;
using platform::Machine;
using platform::Nanos;

constexpr double kYieldEveryMs = 16.0;  // the browser gets its turn at least this often
constexpr double kSaveCheckEveryMs = 250.0;
constexpr std::size_t kLargestSavedFile = 64 * 1024;
constexpr char kStorageKey[] = "l.dat";

}  // namespace

WebHost::WebHost(std::string savedFile, const hosts::RealTimeOptions& options, bool save)
    : hosts::RealTimeHost(hosts::PixelOrder::kRgbaBytes, options),
      savedFile_(std::move(savedFile)),
      save_(save),
      lastYield_(emscripten_get_now()),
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
  machine_ = &machine;
  machine.QueueInputFrom(script.events.Source());
  screenshots_ = script.screenshots;
  std::stable_sort(screenshots_.begin(), screenshots_.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  scripted_ = !script.events.empty();
  machine.RecordInput(true);
  rf_record(
      hosts::FormatRecordingHeader(hosts::StartAsTheGameFindsIt(machine, ROTORFLUG_VERSION, false),
                                   hosts::ShippedLevelFiles())
          .c_str());
}

void WebHost::Record() {
  if (!machine_ || machine_->recordedInput().empty()) return;
  std::string lines;
  for (const platform::InputEvent& e : machine_->TakeRecordedInput()) {
    lines += hosts::FormatScriptLine(e);
  }
  rf_record(lines.c_str());
}

Nanos WebHost::RealNow() {
  return static_cast<Nanos>(emscripten_get_now() * 1e6);
}

// The browser's timers are no finer than a millisecond; a shorter sleep
// only gives the browser its turn. Rounded to the nearest, a sleep ends less
// than a millisecond from its end, and nothing is left to sleep again.
void WebHost::Sleep(Nanos wait) {
  rf_sleep(static_cast<std::int32_t>((std::max<Nanos>(wait, 0) + kMillisecond / 2) / kMillisecond));
  lastYield_ = emscripten_get_now();
}

Nanos WebHost::RefreshPeriod() const {
  return static_cast<Nanos>(rf_refresh_ms() * 1e6);
}

void WebHost::Breathe() {
  Record();
  KeepSavedFile();
  if (emscripten_get_now() - lastYield_ >= kYieldEveryMs) Sleep(0);
}

void WebHost::PumpEvents() {
  Nanos at = inputTime();
  // A script plays alone; the player takes over once its last event is in.
  if (scripted_ && machine_ && machine_->PendingInput() == 0) scripted_ = false;
  std::int32_t ints[2];
  double reals[2];
  char name[16];
  for (;;) {
    auto kind = static_cast<PageEvent>(rf_take_event(ints, reals, name, sizeof name));
    if (kind == PageEvent::kNone) break;
    // The player looking away stops a scripted game too; it replays the same.
    if (kind == PageEvent::kAway) {
      SetAway(ints[0] != 0);
      continue;
    }
    if (kind == PageEvent::kTakeOver) {
      if (scripted_ && machine_) machine_->HandOverControls();
      scripted_ = false;
      continue;
    }
    if (scripted_) continue;
    bool down = ints[1] != 0;
    switch (kind) {
      case PageEvent::kKeyName:
        input().Key(name, at);
        break;
      case PageEvent::kCharacter:
        input().Text(name, at);
        break;
      case PageEvent::kStickKey:
        // With a gamepad the arrow keys are keys again.
        if (!input().StickKey(ints[0], down, at) && down) {
          input().Key(ints[0] < 0 ? "Left" : "Right", at);
        }
        break;
      case PageEvent::kButtonKey:
        // Button 2's key is the up arrow: with a gamepad it is a key again.
        if (!input().StickButtonKey(ints[0], down, at) && down && ints[0] == 2) {
          input().Key("Up", at);
        }
        break;
      case PageEvent::kMouseMove:
        input().MouseMotion(reals[0], reals[1], ints[0], at);
        break;
      case PageEvent::kMouseButton:
        input().MouseButton(ints[0], down, at);
        break;
      case PageEvent::kAway:
      case PageEvent::kTakeOver:
      case PageEvent::kNone:
        break;
    }
  }
  if (!scripted_) PollGamepad(at);
}

void WebHost::PollGamepad(Nanos at) {
  double x = 0.0;
  std::int32_t state = 0;
  bool connected = rf_gamepad(&x, &state) != 0;
  input().SetPadConnected(connected, at);
  if (!connected) return;
  input().PadDirection(-1, (state & kPadLeft) != 0, at);
  input().PadDirection(1, (state & kPadRight) != 0, at);
  input().PadAxis(x, at);
  input().PadButton(1, (state & kPadButton1) != 0, at);
  input().PadButton(2, (state & kPadButton2) != 0, at);
}

void WebHost::Present(const hosts::Monitor& monitor, bool changed) {
  rf_present(changed ? reinterpret_cast<const std::uint8_t*>(monitor.pixels().data()) : nullptr);
}

void WebHost::BeforeRetrace(Machine& machine, Nanos time) {
  if (nextScreenshot_ >= screenshots_.size() || screenshots_[nextScreenshot_].time > time) return;
  // The canvas shows this retrace's picture before it is copied.
  ShowLatchedPicture(machine);
  while (nextScreenshot_ < screenshots_.size() && screenshots_[nextScreenshot_].time <= time) {
    rf_capture(screenshots_[nextScreenshot_].file.c_str());
    ++nextScreenshot_;
  }
}

void WebHost::OnVideoModeChange(Machine&, bool graphics) {
  rf_video_mode(graphics ? 1 : 0);
}

void WebHost::FeedSound(Machine& machine) {
  if (!soundRead_) soundRead_.emplace(machine.speaker());
  if (machine.Now() <= sound_.renderedUntil()) return;
  samples_.clear();
  sound_.Render(*soundRead_, machine.Now(), samples_);
  // Before the player's first click or key the page has no sound yet: those samples are dropped.
  if (!samples_.empty()) rf_audio_push(samples_.data(), static_cast<std::int32_t>(samples_.size()));
}

// The game writes the high-score table to a new file and renames it over the
// old one; whatever the file holds when it has changed goes to the browser's
// storage, so that the table outlives the page.
void WebHost::KeepSavedFile() {
  if (!save_) return;
  double now = emscripten_get_now();
  if (now - lastSaveCheck_ < kSaveCheckEveryMs) return;
  lastSaveCheck_ = now;
  std::string text, reason;
  if (hosts::ReadFileWithLimit(savedFile_, kLargestSavedFile, text, reason,
                               hosts::SpecialFiles::kRefuse) != hosts::FileRead::kRead) {
    return;
  }
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (savedKnown_ && bytes == savedBytes_) return;
  rf_storage_put(kStorageKey, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  savedBytes_ = std::move(bytes);
  savedKnown_ = true;
}

void WebHost::OnLock(Machine&, const std::string&, bool held) {
  if (!save_) return;  // a replay's table is its own
  if (held) {
    rf_table_lock();
    RestoreSavedFile();
    return;
  }
  lastSaveCheck_ = 0.0;
  KeepSavedFile();
  rf_table_unlock();
}

void WebHost::OnConsoleOutput(std::string_view cp437) {
  std::string text = decoder_.Feed(cp437);
  if (!text.empty()) rf_console(text.c_str());
}

// The recording is never behind the trace: a line of it replays up to here.
void WebHost::OnTrace(std::string_view line) {
  Record();
  rf_trace(std::string(line).c_str());
}

void WebHost::Finish(Machine& machine, int code) {
  Record();
  rf_record(hosts::FormatRecordingEnd({machine.Now(), code, machine.endedFromOutside()}).c_str());
  FeedSound(machine);
  std::string text = decoder_.Flush();
  if (!text.empty()) rf_console(text.c_str());
  lastSaveCheck_ = 0.0;
  KeepSavedFile();
  rf_finished(code);
}

}  // namespace web
