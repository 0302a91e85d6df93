// The host of the browser page: the picture on the page's canvas, the PC
// speaker through Web Audio, the keyboard, the mouse (pointer lock), a
// gamepad (or Left, Right, Left Ctrl and Up) as the joystick. A thin adapter:
// the host core holds the clock to real time, keeps the screen on, mixes the
// input and pauses while the player looks away; this gives it the page's
// clock and events, its canvas and its sound. The game's loops run as they
// are; whenever the core sleeps, control goes back to the browser (Asyncify).
//
// The page's own script (page.js) catches the browser's events, decides which
// of them belong to the game, and queues them; the host takes them from there
// at the virtual time the core picks them up. With a script, the page replays
// it exactly: the player's own input waits until the script's last event is in.
// The game goes to the page as it goes, as --record writes it: the header of
// its start, the input the PC takes, and its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/console.h"
#include "hosts/common/real_time_host.h"
#include "hosts/common/script.h"
#include "hosts/common/sound_renderer.h"

namespace web {

class WebHost final : public hosts::RealTimeHost {
 public:
  // `savedFile` is the file whose contents the page keeps in the browser's
  // storage whenever the game has written it anew (the high-score table),
  // unless `save` is false (a replay leaves the player's table alone).
  WebHost(std::string savedFile, const hosts::RealTimeOptions& options, bool save);
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Before the run: the saved file back from the browser's storage, if any.
  void RestoreSavedFile();
  // The machine the host serves, with the script given with the page (maybe
  // empty): its events replace the player's until they are all delivered;
  // its screenshots are taken from the canvas. The game goes to the page as
  // a recording, which starts with what the machine's files hold now.
  // `script` outlives the run: its events are drawn as their time comes.
  void UseScript(const hosts::Script& script, platform::Machine& machine);
  // The run has ended with `code`: last sound, the saved file, the page told.
  void Finish(platform::Machine& machine, int code);

  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;
  // The table's lock: the browser's own, shared by all the page's tabs; the
  // table is taken from the browser's storage once it is held, and put back
  // before it is let go, so that the game's merge sees every tab's entries.
  void OnLock(platform::Machine& machine, const std::string& path, bool held) override;

 private:
  platform::Nanos RealNow() override;
  void Sleep(platform::Nanos wait) override;
  platform::Nanos SleepGranularity() const override { return platform::kMillisecond; }
  // The page's input and its looking away wake a sleep; a gamepad has no
  // events and is looked at at least this often.
  platform::Nanos IdleSlice() const override { return 50 * platform::kMillisecond; }
  // Each sleep is a turn of the browser's event loop and the game's stack
  // unwound and rewound: a still screen sleeps every third frame. The sound
  // queued ahead stays within what the page's speaker holds.
  platform::Nanos RunAhead() const override { return 30 * platform::kMillisecond; }
  platform::Nanos RefreshPeriod() const override;
  void PumpEvents() override;
  void Present(const hosts::Monitor& monitor, bool changed) override;
  void FeedSound(platform::Machine& machine) override;
  void BeforeRetrace(platform::Machine& machine, platform::Nanos time) override;
  void Breathe() override;

  void PollGamepad(platform::Nanos at);
  void KeepSavedFile();
  // The input the PC has taken since the last call, to the page's recording.
  void Record();

  std::string savedFile_;
  bool save_;
  std::vector<std::uint8_t> savedBytes_;  // as last handed to the browser's storage
  bool savedKnown_ = false;
  double lastSaveCheck_ = 0.0;

  hosts::ConsoleDecoder decoder_;
  double lastYield_ = 0.0;  // page clock (ms) when the browser last had its turn

  std::optional<platform::SpeakerReader> soundRead_;  // from the first sound fed on
  hosts::SoundRenderer sound_;
  std::vector<std::int16_t> samples_;

  platform::Machine* machine_ = nullptr;
  std::vector<hosts::ScreenshotRequest> screenshots_;  // in time order
  std::size_t nextScreenshot_ = 0;
  bool scripted_ = false;  // the player's input is held back while a script plays
};

}  // namespace web
