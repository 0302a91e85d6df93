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

#include "hosts/common/console.h"
#include "hosts/common/sound_renderer.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/vga.h"

namespace desktop {

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 3;              // start size: 320N x 240N
  bool integerScale = false;  // whole multiples of 320 x 200 only
  bool mute = false;
};

// Where the 320 x 200 picture goes in an output of w x h pixels: the largest
// 4:3 rectangle, centred. With `integerScale` every picture pixel becomes a
// block of whole kx x ky pixels, kx : ky as near to the 5 : 6 of a 4:3 monitor
// as whole numbers allow.
SDL_Rect PictureRect(int w, int h, bool integerScale);

class DesktopHost final : public platform::Host {
 public:
  DesktopHost(const DesktopOptions& options, std::ostream& console);
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;
  ~DesktopHost() override;

  // Opens SDL's video (and, when it can, sound and game controllers). False
  // with a one-line `error` when there is no display.
  bool Start(std::string& error);
  // The run has ended: the last sound is played out (unless the player closed
  // the window), the window closed.
  void Finish(platform::Machine& machine);
  // Another host that takes the trace and the screenshots (and the WAV: then
  // it owns the speaker timeline's trimming).
  void SetOutputs(platform::Host* outputs, bool outputsTrimSound) {
    outputs_ = outputs;
    outputsTrimSound_ = outputsTrimSound;
  }
  // A fatal error report, in a message box for a player without a terminal.
  void ShowError(const std::string& text);
  // The player closed the window (the machine has been asked to stop).
  bool quitRequested() const { return quit_; }

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override;
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override;
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  platform::Nanos RealNow() const;
  void Sleep(platform::Nanos wait);
  void HoldTo(platform::Machine& machine, platform::Nanos time);
  bool PumpEvents(platform::Machine& machine, platform::Nanos at);  // true when input was queued
  void HandleKey(platform::Machine& machine, const SDL_KeyboardEvent& key, platform::Nanos at);
  void HandleText(platform::Machine& machine, const char* utf8, platform::Nanos at);
  void HandleMouseMotion(platform::Machine& machine, const SDL_MouseMotionEvent& motion,
                         platform::Nanos at);
  void OpenController(int deviceIndex);
  void CloseController(platform::Machine& machine, platform::Nanos at);
  bool KeysAreStick(const platform::Machine& machine) const;
  void UpdateStick(platform::Machine& machine, platform::Nanos at);
  void UpdateButton(platform::Machine& machine, int button, platform::Nanos at);
  void Queue(platform::Machine& machine, const platform::InputEvent& event);
  void OpenWindow();
  void CloseWindow();
  void CreateTextures();
  void ReadRefreshRate();
  void ToggleFullscreen();
  void Grab(bool on);
  bool UpdatePicture(const platform::Machine& machine);  // true when it changed
  void Present();
  void FeedSound(platform::Machine& machine);

  DesktopOptions options_;
  platform::Host* outputs_ = nullptr;
  bool outputsTrimSound_ = false;
  std::ostream& console_;
  hosts::ConsoleDecoder decoder_;
  bool quit_ = false;
  bool queued_ = false;  // input handed to the machine during this pump

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320 x 200 streaming, nearest
  SDL_Texture* sharp_ = nullptr;    // whole-number upscale, then smoothed to the window
  int sharpW_ = 0, sharpH_ = 0;
  bool fullscreen_ = false;
  bool grabbed_ = false;
  int shownWidth_ = 320;  // width of the picture in the window, in the mouse's pixels
  platform::Nanos refresh_ = platform::kSecond / 60;
  std::vector<std::uint32_t> lut_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint32_t> shownLut_;  // the picture in the texture
  std::vector<std::uint8_t> shownIndices_;
  bool stale_ = true;  // the window needs drawing again

  std::uint64_t realBase_ = 0;  // performance counter at virtual time 0
  platform::Nanos baseShift_ = 0;
  platform::Nanos caughtUp_ = -1;  // the end of the last wait
  std::uint64_t counterHz_ = 1;

  SDL_AudioDeviceID audio_ = 0;
  hosts::SoundRenderer sound_;
  std::vector<std::int16_t> samples_;

  SDL_GameController* controller_ = nullptr;
  SDL_JoystickID controllerId_ = -1;
  double padAxis_ = 0.0;
  bool padLeft_ = false, padRight_ = false;
  bool keyLeft_ = false, keyRight_ = false;
  bool padButtons_[3] = {false, false, false};
  bool keyButtons_[3] = {false, false, false};
  double axis_ = 0.0;
  bool buttons_[3] = {false, false, false};
  double mouseRemainderX_ = 0.0, mouseRemainderY_ = 0.0;
};

}  // namespace desktop
