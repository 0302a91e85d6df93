// How the window's picture is drawn: by one of SDL's renderers (on a
// graphics card), or by the processor straight into the window's own pixels.
// Either puts the game's picture, the largest 4:3 in the window's middle,
// black around it, and the notes over it.
#pragma once

#include <cstdint>

namespace desktop {

class NoteOverlay;

class Presenter {
 public:
  virtual ~Presenter() = default;

  // The game's 320 x 200 picture (XRGB) with the notes; `changed`: it differs
  // from the one drawn before. `shownWidth` becomes the picture's width in
  // the window's own (the mouse's) pixels.
  virtual void Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes,
                       int& shownWidth) = 0;
  // Black with the notes (the card shows text).
  virtual void PresentBlack(NoteOverlay& notes) = 0;
  // The window lost its picture: the next one draws all of it, borders too.
  virtual void DrawWholeWindow() {}
  // The graphics card lost what it held: it is made anew.
  virtual void DeviceReset() {}
};

}  // namespace desktop
