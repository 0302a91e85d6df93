// The host a player sits at: an SDL2 window with the 4:3 picture, the PC
// speaker through the sound card, the mouse, a gamepad or joystick (or the
// arrow keys and Ctrl/Alt in its place) and the keyboard. A thin adapter: the
// host core holds the clock to real time, keeps the screen on, mixes the
// input and pauses; this gives it SDL's clock and events, and composes the
// window, the sound and the input, and the window's own keys and notes.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

#include "hosts/common/console.h"
#include "hosts/common/console_lines.h"
#include "hosts/common/real_time_host.h"
#include "hosts/desktop/desktop_input.h"
#include "hosts/desktop/desktop_options.h"
#include "hosts/desktop/desktop_sound.h"
#include "hosts/desktop/desktop_window.h"
#include "hosts/desktop/note_overlay.h"
#include "hosts/outputs/run_outputs.h"

// SDL's types, opaque here: only the host's own sources include SDL.
union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;

namespace desktop {

// The window's own keys, which the game never reads.
constexpr Key kKeyPause = 72;       // Pause: stops the game and goes on
constexpr Key kKeyMute = 65;        // F8: sound off and on
constexpr Key kKeyVolumeDown = 66;  // F9
constexpr Key kKeyVolumeUp = 67;    // F10

class DesktopHost final : public hosts::RealTimeHost {
 public:
  // Console output goes to `console`, the host's own messages to `messages`.
  DesktopHost(const DesktopOptions& options, std::ostream& console,
              std::ostream& messages = std::cerr);
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;
  ~DesktopHost() override;

  // Opens SDL's video (and, when it can, sound and game controllers). False
  // with a one-line `error` when there is no display. A sound device that
  // cannot be opened is said in one line on `console`; the game plays silently.
  bool Start(std::string& error);
  // The run has ended: the last sound is played out (unless the player closed
  // the window), the window closed.
  void Finish(platform::Machine& machine);
  // What the run writes beside the window: the trace, the screenshots, the WAV.
  void SetOutputs(outputs::RunOutputs* outputs) { outputs_ = outputs; }
  // A note for the player in the window (`kind`: one of the same replaces
  // it); one the player must read keeps the window open at the end for a
  // while, until a key, a click or closing it.
  void Note(const std::string& kind, const std::string& text, bool mustRead = false);
  // The window's size when it was last shown outside full screen; false when
  // it never was.
  bool LastWindowSize(int& width, int& height) const {
    return window_.LastWindowSize(width, height);
  }
  // Whether the player changed the sound with its keys; then `mute` and
  // `volume` are what it was left at.
  bool SoundChanged(bool& mute, int& volume) const;

  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  platform::Nanos RealNow() override;
  void Sleep(platform::Nanos wait) override;
  platform::Nanos RefreshPeriod() const override { return window_.refreshPeriod(); }
  // A still screen wakes the program about every second retrace, not at
  // each of its edges and ticks; input then reaches the PC at most this much
  // later, and the sound queued ahead stays well below its 60 ms.
  platform::Nanos RunAhead() const override { return 20 * platform::kMillisecond; }
  void PumpEvents() override;
  void Present(const hosts::Monitor& monitor, bool changed) override;
  // The picture of a card in text mode (which the window does not draw).
  void PresentBlack();
  void FeedSound(platform::Machine& machine) override { sound_.Feed(machine); }
  void BeforeRetrace(platform::Machine& machine, platform::Nanos time) override;

  void HandleEvent(const SDL_Event& e, platform::Nanos at);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  // The window's own keys; true when `key` was one.
  bool HandleWindowKey(const SDL_KeyboardEvent& key);
  void UpdateAway();
  void OpenWindow();
  void CloseWindow();
  // The window lost its picture (exposed, resized): all of it is drawn again.
  void RedrawWindow();
  // F12: the picture on the screen saved in the player's pictures.
  void SaveScreenshot();
  void TogglePause();
  void ChangeSound(bool toggleMute, int volumeStep);
  // The notes the player must read have been shown long enough, or the
  // player has seen them (a key, a click, the window closed).
  void HoldForNotes();

  std::string screenshotDir_;
  outputs::RunOutputs* outputs_ = nullptr;
  std::ostream& console_;
  std::ostream& messages_;
  hosts::ConsoleDecoder decoder_;
  hosts::ConsoleLines consoleLines_;
  NoteOverlay notes_;
  platform::Nanos mustReadUntil_ = 0;  // the end of the notes the window stays open for
  bool textMode_ = false;              // the card shows text: the window is black
  bool held_ = false;                  // the player paused the game (Pause)
  bool focusLost_ = false;             // only a window that had the focus and lost it is away
  bool minimised_ = false;
  const hosts::Monitor* shown_ = nullptr;  // the picture last put on the screen
  std::uint64_t counterHz_ = 1;

  DesktopWindow window_;
  DesktopSound sound_;
  DesktopInput input_;
};

}  // namespace desktop
