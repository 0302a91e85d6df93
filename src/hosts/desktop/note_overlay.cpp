/*
 * Keeps the list of notes and the pause flag, and renders them into one translucent box. Show,
 * SetPaused and Expire change only that state and mark the box stale; the font and the surface are
 * made in Box, when a presenter asks for them. Once the font library or the font has failed, Box
 * gives up for good and returns nullptr.
 */
#include "note_overlay.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "hosts/desktop/note_font.h"
#include "texts/host_texts.h"

namespace desktop {

namespace {

constexpr SDL_Color kText = {255, 255, 255, 255};
constexpr Uint8 kBoxAlpha = 176;

}  // namespace

NoteOverlay::~NoteOverlay() {
  if (box_) SDL_FreeSurface(box_);
  if (font_) TTF_CloseFont(font_);
  if (fontSize_ > 0 || fontFailed_) TTF_Quit();
}

void NoteOverlay::Changed() {
  stale_ = true;
}

void NoteOverlay::Show(const std::string& kind, const std::string& text, platform::Nanos until) {
  // Notes of kind "game" never replace each other but pile up as separate lines; a replaced note
  // of another kind keeps its place in the list.
  auto same = std::find_if(notes_.begin(), notes_.end(),
                           [&](const Note& n) { return n.kind == kind && kind != "game"; });
  if (same != notes_.end()) {
    same->text = text;
    same->until = until;
  } else {
    notes_.push_back({kind, text, until});
  }
  Changed();
}

void NoteOverlay::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  Changed();
}

bool NoteOverlay::Expire(platform::Nanos now) {
  std::size_t before = notes_.size();
  // A note ends at `until` itself, so one due exactly now goes.
  std::erase_if(notes_, [now](const Note& n) { return n.until <= now; });
  if (notes_.size() == before) return false;
  Changed();
  return true;
}

platform::Nanos NoteOverlay::shownUntil() const {
  // The pause is not counted, as it has no end of its own.
  platform::Nanos until = 0;
  for (const Note& n : notes_) until = std::max(until, n.until);
  return until;
}

// The surface stays the overlay's: callers must not free it, and a later call may replace it.
SDL_Surface* NoteOverlay::Box(int pictureW, int pictureH) {
  if (empty() || fontFailed_) return nullptr;
  // About 24 lines of text would fill the picture's height.
  const int size = std::max(9, pictureH / 24);
  if (size != fontSize_) {
    if (font_) TTF_CloseFont(font_);
    font_ = nullptr;
    // fontSize_ is 0 only until TTF_Init has succeeded, so later changes of size do not start the
    // library again.
    if (fontSize_ == 0 && TTF_Init() != 0) {
      fontFailed_ = true;
      return nullptr;
    }
    fontSize_ = size;
    const auto font = NoteFont();
    // The 1 lets SDL_ttf close the stream together with the font. The font goes on reading the
    // embedded bytes, which last as long as the program.
    font_ = TTF_OpenFontRW(SDL_RWFromConstMem(font.data(), static_cast<int>(font.size())), 1, size);
    if (!font_) {
      fontFailed_ = true;
      return nullptr;
    }
    stale_ = true;
  }
  // Comparing the width is enough: the height matters only through the font size, and a change of
  // that sets stale_.
  if (!stale_ && pictureW == boxFor_) return box_;
  boxFor_ = pictureW;
  stale_ = false;
  if (box_) SDL_FreeSurface(box_);
  box_ = nullptr;

  // A long note (a file's path) is broken into lines the picture holds.
  const int pad = std::max(2, size / 3);
  // Leaves room for the box's padding and as much again outside it: a picture of 960 x 720 has
  // size 30 and pad 10, so text wraps at 920.
  const auto wrap = static_cast<Uint32>(std::max(size, pictureW - 4 * pad));
  std::vector<SDL_Surface*> lines;
  if (paused_)
    lines.push_back(TTF_RenderUTF8_Blended_Wrapped(font_, texts::PauseNote().c_str(), kText, wrap));
  for (const Note& n : notes_) {
    lines.push_back(TTF_RenderUTF8_Blended_Wrapped(font_, n.text.c_str(), kText, wrap));
  }
  // A text that could not be rendered is left out; the others still show.
  std::erase(lines, nullptr);
  int w = 0, h = 0;
  for (SDL_Surface* line : lines) {
    w = std::max(w, line->w);
    h += line->h;
  }
  if (!lines.empty()) {
    box_ =
        SDL_CreateRGBSurfaceWithFormat(0, w + 2 * pad, h + 2 * pad, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  if (box_) {
    SDL_FillRect(box_, nullptr, SDL_MapRGBA(box_->format, 0, 0, 0, kBoxAlpha));
    SDL_SetSurfaceBlendMode(box_, SDL_BLENDMODE_BLEND);
    int y = pad;
    for (SDL_Surface* line : lines) {
      SDL_Rect at{pad, y, line->w, line->h};
      SDL_SetSurfaceBlendMode(line, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(line, nullptr, box_, &at);
      y += line->h;
    }
  }
  for (SDL_Surface* line : lines) SDL_FreeSurface(line);
  return box_;
}

Rect NotesPlace(const Rect& picture, int boxW, int boxH) {
  // A 200 x 50 box on a 960 x 720 picture at 0, 0 gets a margin of 18 and goes to 380, 652.
  const int margin = std::max(1, picture.h / 40);
  return {picture.x + (picture.w - boxW) / 2, picture.y + picture.h - boxH - margin, boxW, boxH};
}

}  // namespace desktop
