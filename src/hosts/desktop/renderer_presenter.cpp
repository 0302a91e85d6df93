/*
 * Draws the window through an SDL renderer. Present uploads a changed picture, paints the borders,
 * scales the picture into its place and puts the notes on top before showing the result. The
 * game's picture and the notes are kept as textures between calls, as is the enlarged copy used
 * when the window's size is no whole multiple of the picture's.
 */
#include "renderer_presenter.h"

#include <SDL.h>

#include <algorithm>

#include "hosts/desktop/note_overlay.h"
#include "hosts/desktop/picture_rect.h"
#include "platform/vga.h"

namespace desktop {

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

}  // namespace

// Takes ownership of `renderer`, but not of `window`, which must outlive this object.
RendererPresenter::RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, bool integerScale)
    : window_(window), renderer_(renderer), integerScale_(integerScale) {
  CreateTextures();
  // A black window until the picture is first shown.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

RendererPresenter::~RendererPresenter() {
  // The textures belong to the renderer, so they go before it.
  DestroyTextures();
  SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::DestroyTextures() {
  if (notesTexture_) SDL_DestroyTexture(notesTexture_);
  notesTexture_ = nullptr;
  notesTextureOf_ = nullptr;
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (picture_) SDL_DestroyTexture(picture_);
  sharp_ = picture_ = nullptr;
  // Sizes of 0 match no real one, so the next Present that needs the sharp texture makes it anew.
  sharpW_ = sharpH_ = 0;
}

void RendererPresenter::CreateTextures() {
  DestroyTextures();
  // The new texture holds no picture yet: the next Present has to come with `changed` set to fill
  // it.
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kWidth, kHeight);
  if (picture_) SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
}

void RendererPresenter::Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes,
                                int& shownWidth) {
  if (!picture_) return;
  if (changed) SDL_UpdateTexture(picture_, nullptr, picture, kWidth * 4);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Rect place = PictureRect(outW, outH, integerScale_);
  const SDL_Rect dst{place.x, place.y, place.w, place.h};
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  // On a high-density display the output has more pixels than the window has mouse units: 1440 of
  // 1920 output pixels in a window 960 wide give 720. An output width of 0 must not be divided by.
  shownWidth = outW > 0 ? static_cast<int>(static_cast<long>(dst.w) * windowW / outW) : dst.w;

  // Black borders (the whole window drawn, as a flipped buffer needs,
  // without clearing what is then covered).
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const Rect& b : Borders(outW, outH, place)) {
    const SDL_Rect strip{b.x, b.y, b.w, b.h};
    if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &strip);
  }
  int kx = std::max(1, dst.w / kWidth), ky = std::max(1, dst.h / kHeight);
  // A size that is an exact multiple needs no smoothing: 1600 x 1200 is 5 x 6 blocks. At 1440 x
  // 1080 the blocks are 4 x 5, and their 1280 x 1000 must still be stretched by the branch below.
  if (integerScale_ || (dst.w == kWidth * kx && dst.h == kHeight * ky)) {
    SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
  } else {
    // Sharp bilinear on the graphics card: a whole-number nearest upscale,
    // then a smooth fit of at most one pixel's blend at each edge.
    int sw = kWidth * kx, sh = kHeight * ky;
    if (sw != sharpW_ || sh != sharpH_) {
      if (sharp_) SDL_DestroyTexture(sharp_);
      sharp_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
      // Noted even when the texture could not be made, so a failure is not tried again with every
      // picture at this size.
      sharpW_ = sw;
      sharpH_ = sh;
    }
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      // The window must be the target again before the second copy, which would otherwise draw the
      // texture into itself.
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &dst);
    } else {
      // Without the sharp texture the picture is stretched directly with nearest sampling: hard
      // edges, but pixels of uneven size.
      SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
    }
  }
  // Last, so that the notes lie over the picture.
  DrawNotes(notes, place);
  SDL_RenderPresent(renderer_);
}

void RendererPresenter::PresentBlack(NoteOverlay& notes) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The notes go where they would over a picture. picture_ is left alone, so a later Present
  // without a change still has the last picture uploaded.
  DrawNotes(notes, PictureRect(w, h, integerScale_));
  SDL_RenderPresent(renderer_);
}

void RendererPresenter::DrawNotes(NoteOverlay& notes, const Rect& place) {
  // The box is made for the picture's size, not the window's, so the text grows with the picture
  // and stays off the side borders.
  SDL_Surface* box = notes.Box(place.w, place.h);
  if (!box) return;
  if (box != notesTextureOf_ || !notesTexture_) {
    if (notesTexture_) SDL_DestroyTexture(notesTexture_);
    notesTexture_ = SDL_CreateTextureFromSurface(renderer_, box);
    notesTextureOf_ = box;
    // Lets the picture show through the translucent box.
    if (notesTexture_) SDL_SetTextureBlendMode(notesTexture_, SDL_BLENDMODE_BLEND);
  }
  if (!notesTexture_) return;
  const Rect at = NotesPlace(place, box->w, box->h);
  const SDL_Rect to{at.x, at.y, at.w, at.h};
  SDL_RenderCopy(renderer_, notesTexture_, nullptr, &to);
}

}  // namespace desktop
