// The game's window: opened when the game first shows a picture, at the size
// the player chose, hidden until it is known how it is drawn (by a graphics
// card, else by the processor); full screen and back; the size it had
// outside full screen, kept for the next start; the display's refresh rate.
#pragma once

#include <memory>
#include <ostream>

#include "hosts/desktop/desktop_options.h"
#include "hosts/desktop/presenter.h"
#include "platform/clock.h"

struct SDL_Window;

namespace desktop {

class NoteOverlay;

class DesktopWindow {
 public:
  explicit DesktopWindow(const DesktopOptions& options);
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;
  ~DesktopWindow() { Close(); }

  // Opens and shows the window (a failure is said on `messages`); true when
  // it was opened now and can be drawn.
  bool Open(std::ostream& messages);
  void Close();
  bool open() const { return window_ != nullptr; }
  SDL_Window* sdl() const { return window_; }
  // Another program destroyed the window: SDL is told when it closes it.
  void DestroyedFromOutside() { destroyedFromOutside_ = true; }

  // The game's picture (320 x 200, XRGB), or black, with the notes over it.
  void Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes);
  void PresentBlack(NoteOverlay& notes);
  // The window lost its picture (exposed, resized): all of it is drawn again.
  void DrawWholeWindow();
  // The graphics card lost its textures.
  void DeviceReset();
  // False when there is no window to switch.
  bool ToggleFullscreen();
  // The window's new size, kept when it is outside full screen.
  void SizeChanged(int width, int height);
  // The window moved, perhaps to another display.
  void ReadRefreshRate();

  platform::Nanos refreshPeriod() const { return refresh_; }
  // The picture's width in the window, in the mouse's pixels.
  int shownWidth() const { return shownWidth_; }
  // The window's size when it was last shown outside full screen; false when
  // it never was.
  bool LastWindowSize(int& width, int& height) const;

 private:
  int scale_;
  int width_, height_;  // asked for, when both are set
  bool startFullscreen_;
  bool integerScale_;

  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;  // none when the window cannot be drawn
  bool fullscreen_ = false;
  bool destroyedFromOutside_ = false;  // by another program: SDL cannot see it gone
  int shownWidth_ = 320;
  int windowedW_ = 0, windowedH_ = 0;  // the last size outside full screen
  platform::Nanos refresh_ = platform::kSecond / 60;
};

}  // namespace desktop
