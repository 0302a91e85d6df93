// The window drawn by one of SDL's renderers, on a graphics card: the
// picture a streaming texture, scaled sharply in two passes (a whole-number
// nearest upscale, then a smooth fit), the notes a texture of their own.
#pragma once

#include "hosts/desktop/presenter.h"
#include "hosts/desktop/sharp_scale.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace desktop {

class RendererPresenter final : public Presenter {
 public:
  // Draws `window` with `renderer`, which it owns from now on; the window is
  // black until the first picture.
  RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, bool integerScale);
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;
  ~RendererPresenter() override;

  void Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes,
               int& shownWidth) override;
  void PresentBlack(NoteOverlay& notes) override;
  void DeviceReset() override { CreateTextures(); }

 private:
  void CreateTextures();
  void DestroyTextures();
  void DrawNotes(NoteOverlay& notes, const Rect& place);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool integerScale_;
  SDL_Texture* picture_ = nullptr;  // 320 x 200 streaming, nearest
  SDL_Texture* sharp_ = nullptr;    // whole-number upscale, then smoothed to the window
  int sharpW_ = 0, sharpH_ = 0;
  SDL_Texture* notesTexture_ = nullptr;  // the notes' box on the graphics card
  const SDL_Surface* notesTextureOf_ = nullptr;
};

}  // namespace desktop
