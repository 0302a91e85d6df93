// The host of the browser page: the picture on the page's canvas, the PC
// speaker through Web Audio, the keyboard, the mouse (pointer lock), a
// gamepad (or the arrow keys and Ctrl/Alt) as the joystick. The game's loops
// run as they are; whenever the emulated PC waits, the host hands control back
// to the browser (Asyncify) and holds the virtual clock to real time, as the
// desktop host does.
//
// The page's own script (page.js) catches the browser's events, decides which
// of them belong to the game, and queues them; the host takes them from there
// at the virtual time it picks them up. With a script, the page replays it
// exactly: the player's own input waits until the script's last event is in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/console.h"
#include "hosts/common/script.h"
#include "hosts/common/sound_renderer.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace web {

class WebHost final : public platform::Host {
 public:
  // `savedFile` is the file whose contents the page keeps in the browser's
  // storage whenever the game has written it anew (the high-score table).
  explicit WebHost(std::string savedFile);
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Before the run: the saved file back from the browser's storage, if any.
  void RestoreSavedFile();
  // A script given with the page: its events replace the player's until they
  // are all delivered; its screenshots are taken from the canvas.
  void UseScript(const hosts::Script& script, platform::Machine& machine);
  // The run has ended with `code`: last sound, the saved file, the page told.
  void Finish(platform::Machine& machine, int code);

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override;
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override;
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  platform::Nanos RealNow() const;
  // Sleeps (gives the browser its turn) for about `ms`; 0 only yields.
  void Yield(int ms);
  void HoldTo(platform::Machine& machine, platform::Nanos time);
  bool PumpEvents(platform::Machine& machine, platform::Nanos at);  // true when input was queued
  void PollGamepad(platform::Machine& machine, platform::Nanos at, bool& queued);
  void UpdateKeyStick(platform::Machine& machine, platform::Nanos at, bool& queued);
  void SetAxis(platform::Machine& machine, double x, platform::Nanos at, bool& queued);
  void SetButton(platform::Machine& machine, int button, bool down, platform::Nanos at,
                 bool& queued);
  void Queue(platform::Machine& machine, const platform::InputEvent& e, bool& queued);
  void Present(const platform::Machine& machine);
  void FeedSound(platform::Machine& machine);
  void KeepSavedFile();

  std::string savedFile_;
  std::vector<std::uint8_t> savedBytes_;  // as last handed to the browser's storage
  bool savedKnown_ = false;
  double lastSaveCheck_ = 0.0;

  hosts::ConsoleDecoder decoder_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> rgba_;
  // What the canvas shows: the picture's colour indices and the colours.
  bool shown_ = false;
  std::vector<std::uint8_t> shownIndices_;
  std::array<std::uint32_t, 256> shownLut_{};

  double realBase_ = 0.0;  // page clock (ms) at virtual time 0
  platform::Nanos baseShift_ = 0;
  platform::Nanos caughtUp_ = 0;  // the latest virtual time a wait has let real time reach
  double lastYield_ = 0.0;
  double lastPresent_ = 0.0;
  bool presentPending_ = false;  // the latest retrace's picture is not on the canvas yet

  hosts::SoundRenderer sound_;
  std::vector<std::int16_t> samples_;

  std::vector<hosts::ScreenshotRequest> screenshots_;  // in time order
  std::size_t nextScreenshot_ = 0;
  bool scripted_ = false;  // the player's input is held back while a script plays

  bool padConnected_ = false;
  double padAxis_ = 0.0;
  bool padLeft_ = false, padRight_ = false;
  bool padButtons_[3] = {false, false, false};
  bool keyLeft_ = false, keyRight_ = false;
  bool keyButtons_[3] = {false, false, false};
  double axis_ = 0.0;
  bool buttons_[3] = {false, false, false};
  double mouseRemainderX_ = 0.0, mouseRemainderY_ = 0.0;
};

}  // namespace web
