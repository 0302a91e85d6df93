// The window drawn by the processor, straight into the window's own pixels
// (the window system's image, not one made through OpenGL): the picture
// scaled once by the same sharp rule at any size, only what changed sent on.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/desktop/presenter.h"
#include "hosts/desktop/sharp_scale.h"

struct SDL_Window;
struct SDL_Surface;

namespace desktop {

class SurfacePresenter final : public Presenter {
 public:
  // Draws `window`, which has pixels of its own; it is black until the first picture.
  SurfacePresenter(SDL_Window* window, bool integerScale);

  void Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes,
               int& shownWidth) override;
  void PresentBlack(NoteOverlay& notes) override;
  void DrawWholeWindow() override { wholeWindow_ = true; }

 private:
  SDL_Window* window_;
  bool integerScale_;
  SharpScaler scaler_;
  std::vector<std::uint32_t> scaled_;  // the picture for a window of another pixel format
  struct Drawn {
    const void* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
    Rect place;
    bool operator==(const Drawn&) const = default;
  } drawn_;                   // the window's pixels as last drawn
  bool wholeWindow_ = false;  // borders and picture are to be drawn again
};

}  // namespace desktop
