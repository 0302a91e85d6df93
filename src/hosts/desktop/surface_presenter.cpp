#include "surface_presenter.h"

#include <SDL.h>

#include <algorithm>

#include "hosts/desktop/note_overlay.h"
#include "hosts/desktop/picture_rect.h"
#include "platform/vga.h"

namespace desktop {

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

// The notes over the picture in the window's own pixels, at its foot.
void DrawNotes(NoteOverlay& notes, SDL_Surface* surface, const Rect& place) {
  SDL_Surface* box = notes.Box(place.w, place.h);
  if (!box) return;
  const Rect at = NotesPlace(place, box->w, box->h);
  SDL_Rect to{at.x, at.y, at.w, at.h};
  SDL_BlitSurface(box, nullptr, surface, &to);
}

}  // namespace

SurfacePresenter::SurfacePresenter(SDL_Window* window, bool integerScale)
    : window_(window), integerScale_(integerScale) {
  SDL_FillRect(SDL_GetWindowSurface(window_), nullptr, 0);
  SDL_UpdateWindowSurface(window_);
}

// The borders stay as drawn until the window is.
void SurfacePresenter::Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes,
                               int& shownWidth) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew after a resize
  if (!surface) return;
  const Rect place = PictureRect(surface->w, surface->h, integerScale_);
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  shownWidth = surface->w > 0 ? static_cast<int>(static_cast<long>(place.w) * windowW / surface->w)
                              : place.w;
  const Drawn now{surface->pixels, surface->w, surface->h, surface->pitch, place};
  const bool whole = wholeWindow_ || now != drawn_;
  if (scaler_.width() != place.w || scaler_.height() != place.h) {
    scaler_.SetSize(kWidth, kHeight, place.w, place.h);
  }
  // The part of the picture inside the window (all of it, but for whole
  // multiples in a window made smaller than the picture).
  const int left = std::max(0, -place.x), top = std::max(0, -place.y);
  const Rect part{left, top, std::min(place.w, surface->w - place.x) - left,
                  std::min(place.h, surface->h - place.y) - top};
  if (part.w <= 0 || part.h <= 0) return;
  const SDL_Rect shown{place.x + left, place.y + top, part.w, part.h};
  if (whole) {
    for (const Rect& b : Borders(surface->w, surface->h, place)) {
      const SDL_Rect strip{b.x, b.y, b.w, b.h};
      if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &strip, SDL_MapRGB(surface->format, 0, 0, 0));
    }
  }
  if (changed || whole) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* firstRow = static_cast<std::uint8_t*>(surface->pixels) +
                     static_cast<std::ptrdiff_t>(shown.y) * surface->pitch +
                     shown.x * surface->format->BytesPerPixel;
    const Uint32 format = surface->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
        surface->pitch % 4 == 0) {
      scaler_.Scale(picture, part, reinterpret_cast<std::uint32_t*>(firstRow), surface->pitch / 4);
    } else {
      // A display of other pixels: scaled aside, then converted.
      scaled_.resize(static_cast<std::size_t>(part.w) * part.h);
      scaler_.Scale(picture, part, scaled_.data(), part.w);
      SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), part.w * 4,
                        format, firstRow, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    DrawNotes(notes, surface, place);
  }
  drawn_ = now;
  wholeWindow_ = false;
  // Only the picture is sent, unless the borders were drawn too.
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
  }
}

void SurfacePresenter::PresentBlack(NoteOverlay& notes) {
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    DrawNotes(notes, surface, PictureRect(surface->w, surface->h, integerScale_));
    SDL_UpdateWindowSurface(window_);
  }
  drawn_ = Drawn{};
}

}  // namespace desktop
