// The host a player sits at: an SDL2 window with the 4:3 picture, the PC
// speaker through the sound card, the mouse, a gamepad or joystick (or the
// arrow keys and Ctrl/Alt in its place) and the keyboard. The emulated PC's
// virtual clock is held to real time here; waits sleep.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/sound_renderer.h"
#include "platform/vga.h"

namespace desktop {

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 3;              // start size: 320N x 240N
  bool integerScale = false;  // whole multiples of 320 x 200 only
  bool mute = false;
};

class DesktopHost final : public platform::Host {
 public:
  DesktopHost(const DesktopOptions& options, std::ostream& console);
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;
  ~DesktopHost() override;

  // Opens SDL's video (and, when it can, sound and game controllers). False
  // with a one-line `error` when there is no display.
  bool Start(std::string& error);
  // The run has ended: the last sound is played out, the window closed.
  void Finish(platform::Machine& machine);
  // Another host that takes the trace and the screenshots (and the WAV: then
  // it owns the speaker timeline's trimming).
  void SetOutputs(platform::Host* outputs, bool outputsTrimSound) {
    outputs_ = outputs;
    outputsTrimSound_ = outputsTrimSound;
  }
  // A fatal error report, in a message box for a player without a terminal.
  void ShowError(const std::string& text);

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override;
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override;
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  platform::Nanos RealNow() const;
  void HoldTo(platform::Machine& machine, platform::Nanos time);
  bool PumpEvents(platform::Machine& machine, platform::Nanos at);  // true when input was queued
  void HandleKey(platform::Machine& machine, const SDL_KeyboardEvent& key, platform::Nanos at,
                 bool& queued);
  void HandleText(platform::Machine& machine, const char* utf8, platform::Nanos at, bool& queued);
  void UpdateKeyStick(platform::Machine& machine, platform::Nanos at, bool& queued);
  void SetAxis(platform::Machine& machine, double x, platform::Nanos at, bool& queued);
  void SetButton(platform::Machine& machine, int button, bool down, platform::Nanos at,
                 bool& queued);
  void OpenWindow();
  void CloseWindow();
  void ToggleFullscreen();
  void Grab(bool on);
  void Present(const platform::Machine& machine);
  void FeedSound(platform::Machine& machine);

  DesktopOptions options_;
  platform::Host* outputs_ = nullptr;
  bool outputsTrimSound_ = false;
  std::ostream& console_;
  platform::ConsoleDecoder decoder_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320 x 200, nearest
  SDL_Texture* sharp_ = nullptr;    // whole-number upscale, then smoothed to the window
  int sharpW_ = 0, sharpH_ = 0;
  bool fullscreen_ = false;
  bool grabbed_ = false;
  std::uint64_t lastPresent_ = 0;
  double refreshSeconds_ = 1.0 / 60.0;
  std::vector<std::uint32_t> pixels_;

  std::uint64_t realBase_ = 0;  // performance counter at virtual time 0
  platform::Nanos baseShift_ = 0;
  std::uint64_t counterHz_ = 1;

  SDL_AudioDeviceID audio_ = 0;
  platform::SoundRenderer sound_;
  std::vector<std::int16_t> samples_;
  bool soundPrimed_ = false;

  SDL_GameController* controller_ = nullptr;
  double padAxis_ = 0.0;
  bool keyLeft_ = false, keyRight_ = false;
  double axis_ = 0.0;
  bool buttons_[3] = {false, false, false};
  double mouseRemainderX_ = 0.0, mouseRemainderY_ = 0.0;
};

}  // namespace desktop
