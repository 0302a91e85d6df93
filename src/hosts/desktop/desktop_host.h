// The host a player sits at: an SDL2 window with the 4:3 picture, the PC
// speaker through the sound card, the mouse, a gamepad or joystick (or the
// arrow keys and Ctrl/Alt in its place) and the keyboard. A thin adapter: the
// host core holds the clock to real time, keeps the screen on, mixes the
// input and pauses; this gives it SDL's clock, events, window and sound.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/common/console.h"
#include "hosts/common/console_lines.h"
#include "hosts/common/real_time_host.h"
#include "hosts/desktop/desktop_input.h"
#include "hosts/desktop/desktop_sound.h"
#include "hosts/desktop/note_overlay.h"
#include "hosts/desktop/sharp_scale.h"
#include "hosts/outputs/run_outputs.h"

// SDL's types, opaque here: only the host's own sources include SDL.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;

namespace desktop {

// The window's own keys, which the game never reads.
constexpr Key kKeyPause = 72;       // Pause: stops the game and goes on
constexpr Key kKeyMute = 65;        // F8: sound off and on
constexpr Key kKeyVolumeDown = 66;  // F9
constexpr Key kKeyVolumeUp = 67;    // F10

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 3;              // start size: 320N x 240N
  bool integerScale = false;  // whole multiples of 320 x 200 only
  bool mute = false;
  bool pauseWhenAway = true;  // the PC stops while the window has no focus or is minimised
  bool joystick = true;       // something is plugged into the game port (the keys may stand for it)
  int width = 0, height = 0;  // start size when both are set (the window's last), else by scale
  int volume = 100;           // 0..100 of the speaker's full loudness
  // The keys that stand for the joystick while no gamepad is plugged in.
  Key stickLeft = kKeyLeft;
  Key stickRight = kKeyRight;
  Key button1 = kKeyLeftCtrl;
  // Not Left Alt: Alt+Enter, Alt+Tab and Alt+F4 are the desktop's and press
  // nothing in the game.
  Key button2 = kKeyUp;
  std::string screenshotDir;  // F12 saves the picture here (made when missing)
};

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
  bool LastWindowSize(int& width, int& height) const;
  // Whether the player changed the sound with its keys; then `mute` and
  // `volume` are what it was left at.
  bool SoundChanged(bool& mute, int& volume) const;

  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  platform::Nanos RealNow() override;
  void Sleep(platform::Nanos wait) override;
  platform::Nanos RefreshPeriod() const override { return refresh_; }
  // A still screen wakes the program about every second retrace, not at
  // each of its edges and ticks; input then reaches the PC at most this much
  // later, and the sound queued ahead stays well below its 60 ms.
  platform::Nanos RunAhead() const override { return 20 * platform::kMillisecond; }
  void PumpEvents() override;
  void Present(const hosts::Monitor& monitor, bool changed) override;
  // The picture of a card in text mode (which the window does not draw).
  void PresentBlack();
  void DrawNotesOnSurface(SDL_Surface* surface, const Rect& place);
  void DrawNotesWithRenderer(const Rect& place);
  void PresentWithRenderer(const hosts::Monitor& monitor, bool changed);
  void PresentInWindowPixels(const hosts::Monitor& monitor, bool changed);
  void FeedSound(platform::Machine& machine) override { sound_.Feed(machine); }
  void BeforeRetrace(platform::Machine& machine, platform::Nanos time) override;

  void HandleEvent(const SDL_Event& e, platform::Nanos at);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  // The window's own keys; true when `key` was one.
  bool HandleWindowKey(const SDL_KeyboardEvent& key);
  void UpdateAway();
  void OpenWindow();
  void CloseWindow();
  void CreateTextures();
  void ReadRefreshRate();
  // The window lost its picture (exposed, resized): all of it is drawn again.
  void RedrawWindow();
  void ToggleFullscreen();
  // F12: the picture on the screen saved in the player's pictures.
  void SaveScreenshot();
  void TogglePause();
  void ChangeSound(bool toggleMute, int volumeStep);
  // The notes the player must read have been shown long enough, or the
  // player has seen them (a key, a click, the window closed).
  void HoldForNotes();

  DesktopOptions options_;
  outputs::RunOutputs* outputs_ = nullptr;
  std::ostream& console_;
  std::ostream& messages_;
  hosts::ConsoleDecoder decoder_;
  hosts::ConsoleLines consoleLines_;
  NoteOverlay notes_;
  SDL_Texture* notesTexture_ = nullptr;  // the notes' box on the graphics card
  const SDL_Surface* notesTextureOf_ = nullptr;
  platform::Nanos mustReadUntil_ = 0;  // the end of the notes the window stays open for
  bool textMode_ = false;              // the card shows text: the window is black
  bool held_ = false;                  // the player paused the game (Pause)

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320 x 200 streaming, nearest
  SDL_Texture* sharp_ = nullptr;    // whole-number upscale, then smoothed to the window
  int sharpW_ = 0, sharpH_ = 0;
  // Without a renderer that draws on a graphics card, the picture is scaled
  // on the processor straight into the window's own pixels.
  bool drawsItself_ = false;
  SharpScaler scaler_;
  std::vector<std::uint32_t> scaled_;  // the picture for a window of another pixel format
  struct Drawn {
    const void* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
    Rect place;
    bool operator==(const Drawn&) const = default;
  } drawn_;                   // the window's pixels as last drawn
  bool wholeWindow_ = false;  // borders and picture are to be drawn again
  bool fullscreen_ = false;
  bool destroyedFromOutside_ = false;  // by another program: SDL cannot see it gone
  bool focusLost_ = false;             // only a window that had the focus and lost it is away
  bool minimised_ = false;
  int shownWidth_ = 320;               // width of the picture in the window, in the mouse's pixels
  int windowedW_ = 0, windowedH_ = 0;  // the last size outside full screen
  const hosts::Monitor* shown_ = nullptr;  // the picture last put on the screen
  platform::Nanos refresh_ = platform::kSecond / 60;
  std::uint64_t counterHz_ = 1;

  DesktopSound sound_;

  DesktopInput input_;
};

}  // namespace desktop
