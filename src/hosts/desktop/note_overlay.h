// The window's own notes to the player ("Pause", the volume, a picture
// saved, the game's console messages): a few lines of text in a dark box at
// the foot of the picture, drawn by the window over what the card shows,
// never into the emulated PC's picture, so that screenshots, recordings and
// the game stay exactly as they are.
#pragma once

#include <string>
#include <vector>

#include "hosts/desktop/sharp_scale.h"
#include "platform/clock.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace desktop {

class NoteOverlay {
 public:
  // How long a note stays.
  static constexpr platform::Nanos kShown = 3 * platform::kSecond;
  // How long one the player must read (a message of the game) stays.
  static constexpr platform::Nanos kShownLong = 8 * platform::kSecond;

  NoteOverlay() = default;
  NoteOverlay(const NoteOverlay&) = delete;
  NoteOverlay& operator=(const NoteOverlay&) = delete;
  ~NoteOverlay();

  // A note until `until` (real time); one of the same `kind` replaces it.
  void Show(const std::string& kind, const std::string& text, platform::Nanos until);
  // "Pause" while the game stands still.
  void SetPaused(bool paused);
  // Drops the notes whose time is up; true when what is shown changed.
  bool Expire(platform::Nanos now);
  bool empty() const { return notes_.empty() && !paused_; }
  // The latest end of a note shown (0 for none).
  platform::Nanos shownUntil() const;

  // The box for a picture of `pictureW` x `pictureH` pixels (ARGB, with
  // alpha), made again only when the notes or the size changed; nullptr when
  // there are none or the font cannot be used.
  SDL_Surface* Box(int pictureW, int pictureH);

 private:
  struct Note {
    std::string kind, text;
    platform::Nanos until = 0;
  };
  void Changed();

  std::vector<Note> notes_;
  bool paused_ = false;
  TTF_Font* font_ = nullptr;
  int fontSize_ = 0;
  bool fontFailed_ = false;
  SDL_Surface* box_ = nullptr;
  bool stale_ = true;
  int boxFor_ = 0;  // the picture width the box was made for
};

// Where the notes' box of boxW x boxH goes over the picture at `picture`:
// centred at its foot, a little above the edge.
Rect NotesPlace(const Rect& picture, int boxW, int boxH);

}  // namespace desktop
