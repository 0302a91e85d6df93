#include "desktop_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "hosts/common/run_program.h"
#include "hosts/desktop/graphics_card.h"
#include "hosts/desktop/picture_rect.h"
#include "hosts/desktop/screenshot.h"
#include "hosts/desktop/window_icon.h"
#include "hosts/desktop/x11_errors.h"
#include "platform/machine.h"

namespace desktop {

namespace {

using platform::kMillisecond;
using platform::Machine;
using platform::Nanos;

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

// The header stands in for SDL's types with its own.
static_assert(kKeyPause == SDL_SCANCODE_PAUSE && kKeyMute == SDL_SCANCODE_F8 &&
              kKeyVolumeDown == SDL_SCANCODE_F9 && kKeyVolumeUp == SDL_SCANCODE_F10);

// True for SDL's software renderer, and for an OpenGL renderer whose driver
// rasterises on the processor unless the player asked for it by name.
bool DrawsWithCpu(SDL_Renderer* renderer, bool askedFor) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return true;
  if (askedFor || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  auto name = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

}  // namespace

DesktopHost::DesktopHost(const DesktopOptions& options, std::ostream& console,
                         std::ostream& messages)
    : hosts::RealTimeHost(hosts::PixelOrder::kXrgb, {options.pauseWhenAway, options.joystick}),
      options_(options),
      console_(console),
      messages_(messages),
      counterHz_(SDL_GetPerformanceFrequency()),
      sound_(options.mute, options.volume),
      input_(input(), {options.stickLeft, options.stickRight, options.button1, options.button2}) {}

DesktopHost::~DesktopHost() {
  CloseWindow();
  input_.LetGoOfGamepad();
  sound_.Close();
  SDL_Quit();
}

namespace {

// SDL's video drivers and the libraries below them print their own notes
// when they find no display; the player gets one line from us instead.
int InitVideoQuietly() {
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  int result = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

}  // namespace

bool DesktopHost::Start(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen game that hides itself when another window takes the focus
  // loses the player's place; it stays.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  LetErrorsOfVanishedWindowsPass();
  if (InitVideoQuietly() != 0) {
    error = std::string("no display available (") + SDL_GetError() +
            "); use --headless to run without a window";
    return false;
  }
  // SDL falls back to a window nobody sees when there is no display; only a
  // driver asked for by name may be one of those.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display available; use --headless to run without a window";
    SDL_Quit();
    return false;
  }
  // Without controller support the arrow keys are the stick.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::string why;
  if (!sound_.Start(why)) {
    messages_ << "rotorflug: no sound (" << why << "); playing without\n";
    messages_.flush();
  }
  counterHz_ = SDL_GetPerformanceFrequency();
  return true;
}

Nanos DesktopHost::RealNow() {
  return static_cast<Nanos>(static_cast<double>(SDL_GetPerformanceCounter()) * 1e9 /
                            static_cast<double>(counterHz_));
}

void DesktopHost::Sleep(Nanos wait) {
  if (wait <= 0) return;
  if (wait >= 2 * kMillisecond) {
    // Wakes early for input; the core looks at the clock again.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(wait / kMillisecond) - 1);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
}

void DesktopHost::BeforeRetrace(Machine& machine, Nanos time) {
  if (outputs_) outputs_->OnRetrace(machine, time);
}

void DesktopHost::UpdateAway() {
  const bool was = stopped();
  SetAway(focusLost_ || minimised_);
  SetHeld(held_);
  if (stopped() == was) return;
  notes_.SetPaused(stopped());
  RedrawWindow();
}

void DesktopHost::PumpEvents() {
  // A stop signal ends the program as closing the window does, paused or not.
  if (hosts::StopSignal() != 0) RequestQuit();
  Nanos at = inputTime();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, at);
  if (notes_.Expire(RealNow())) RedrawWindow();
}

void DesktopHost::Note(const std::string& kind, const std::string& text, bool mustRead) {
  const Nanos now = RealNow();
  const Nanos until = now + (mustRead ? NoteOverlay::kShownLong : NoteOverlay::kShown);
  notes_.Show(kind, text, until);
  if (mustRead) mustReadUntil_ = std::max(mustReadUntil_, until);
  RedrawWindow();
}

void DesktopHost::TogglePause() {
  held_ = !held_;
  UpdateAway();
}

// The speaker's loudness in steps, or off and on; the window says which.
void DesktopHost::ChangeSound(bool toggleMute, int volumeStep) {
  std::string why;
  if (!sound_.Change(toggleMute, volumeStep, why)) {
    messages_ << "rotorflug: no sound (" << why << ")\n";
    messages_.flush();
  }
  if (sound_.muted()) {
    Note("sound", "Ton aus");
  } else {
    Note("sound", "Lautst\u00e4rke: " + std::to_string(sound_.volume()) + " %");
  }
}

bool DesktopHost::SoundChanged(bool& mute, int& volume) const {
  mute = sound_.muted();
  volume = sound_.volume();
  return sound_.changed();
}

void DesktopHost::HandleEvent(const SDL_Event& e, Nanos at) {
  switch (e.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_SYSWMEVENT:
      if (WindowWasDestroyed(e, window_)) {
        destroyedFromOutside_ = true;
        RequestQuit();  // as if it had been closed
      }
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
      RedrawWindow();
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (renderer_) CreateTextures();
      ScreenReplaced();
      RedrawWindow();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!HandleWindowKey(e.key)) input_.OnKey(e.key, at);
      break;
    case SDL_TEXTINPUT:
      input_.OnText(e.text, at);
      break;
    case SDL_MOUSEMOTION:
      input_.OnMouseMotion(e.motion, shownWidth_, at);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      input_.OnMouseButton(e.button, window_ != nullptr, at);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      input_.OnGamepadDevice(e.cdevice, at);
      break;
    case SDL_CONTROLLERAXISMOTION:
      input_.OnGamepadAxis(e.caxis, at);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      input_.OnGamepadButton(e.cbutton, at);
      break;
    default:
      break;
  }
}

void DesktopHost::HandleWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      input_.Grab(true, window_ != nullptr);
      focusLost_ = false;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      input_.Grab(false, window_ != nullptr);
      focusLost_ = true;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_RESTORED:
      minimised_ = false;
      UpdateAway();
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      ReadRefreshRate();
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (!fullscreen_) {
        windowedW_ = window.data1;
        windowedH_ = window.data2;
      }
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      RedrawWindow();
      break;
    default:
      break;
  }
}

bool DesktopHost::HandleWindowKey(const SDL_KeyboardEvent& key) {
  bool down = key.type == SDL_KEYDOWN;
  SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_F11 || (sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT))) {
    if (down && !key.repeat) ToggleFullscreen();
    return true;
  }
  if (sym == SDLK_F12) {
    if (down && !key.repeat) SaveScreenshot();
    return true;
  }
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_PAUSE:
      if (down && !key.repeat) TogglePause();
      return true;
    case SDL_SCANCODE_F8:
      if (down && !key.repeat) ChangeSound(true, 0);
      return true;
    case SDL_SCANCODE_F9:
      if (down) ChangeSound(false, -kVolumeStep);
      return true;
    case SDL_SCANCODE_F10:
      if (down) ChangeSound(false, kVolumeStep);
      return true;
    default:
      return false;
  }
}

// Back in text mode the game is about to end (perhaps with a message on its
// console): the window stays, black, until the run has ended.
void DesktopHost::OnVideoModeChange(Machine&, bool graphics) {
  textMode_ = !graphics;
  if (graphics) {
    OpenWindow();
  } else if (window_) {
    shown_ = nullptr;
    PresentBlack();
  }
}

void DesktopHost::OpenWindow() {
  if (window_) return;
  int scale = std::clamp(options_.scale, 1, 16);
  int w = kWidth * scale, h = 240 * scale;
  if (options_.width > 0 && options_.height > 0) {
    w = std::max(options_.width, kWidth);
    h = std::max(options_.height, kHeight);
  }
  // Hidden until its renderer is chosen: making one may replace the window
  // system's window by another, and the player (or a window manager) would
  // see a window appear and vanish.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ =
      SDL_CreateWindow("Rotorflug", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window_ && !options_.fullscreen && windowedW_ == 0) {
    windowedW_ = w;
    windowedH_ = h;
  }
  if (!window_) {
    messages_ << "rotorflug: no window: " << SDL_GetError() << '\n';
    messages_.flush();
    return;
  }
  SDL_SetWindowMinimumSize(window_, kWidth, kHeight);
  WatchForDestruction();
  std::vector<std::uint8_t> icon = WindowIconPixels();
  if (!icon.empty()) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kWindowIconSize, kWindowIconSize, 32,
                                           kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
  fullscreen_ = options_.fullscreen;
  // Where no graphics card can draw the window, none is tried: the
  // processor draws from the first picture on.
  const bool askedFor = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (askedFor || MayDrawWithGraphicsCard(window_)) {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_ && DrawsWithCpu(renderer_, askedFor)) {
    // OpenGL drawn by the processor (a machine without graphics drivers, a
    // virtual display) costs several times what SDL's own drawing does, and
    // SDL's two passes of the sharp scale cost more than our one.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    // The processor draws, straight into the window's pixels: the window
    // system's own image, not one made through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    drawsItself_ = SDL_GetWindowSurface(window_) != nullptr;
    if (!drawsItself_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  SDL_ShowWindow(window_);
  if (!renderer_ && !drawsItself_) return;
  ReadRefreshRate();
  if (renderer_) {
    CreateTextures();
    // A black window until the picture is first shown.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  } else {
    SDL_FillRect(SDL_GetWindowSurface(window_), nullptr, 0);
    SDL_UpdateWindowSurface(window_);
  }
  ScreenReplaced();
  RedrawWindow();
  input_.WindowOpened();
}

void DesktopHost::CreateTextures() {
  if (notesTexture_) SDL_DestroyTexture(notesTexture_);
  notesTexture_ = nullptr;
  notesTextureOf_ = nullptr;
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (picture_) SDL_DestroyTexture(picture_);
  sharp_ = nullptr;
  sharpW_ = sharpH_ = 0;
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kWidth, kHeight);
  if (picture_) SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
}

void DesktopHost::ReadRefreshRate() {
  if (!window_) return;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ = platform::kSecond / mode.refresh_rate;
  }
}

void DesktopHost::RedrawWindow() {
  wholeWindow_ = true;
  Redraw();
}

void DesktopHost::CloseWindow() {
  input_.WindowClosing(window_ != nullptr);
  if (notesTexture_) SDL_DestroyTexture(notesTexture_);
  notesTexture_ = nullptr;
  notesTextureOf_ = nullptr;
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_ && destroyedFromOutside_) LetSdlLetGoOfDestroyedWindow(window_);
  if (window_) SDL_DestroyWindow(window_);
  destroyedFromOutside_ = false;
  sharp_ = picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  sharpW_ = sharpH_ = 0;
  drawsItself_ = false;
  drawn_ = Drawn{};
}

void DesktopHost::ToggleFullscreen() {
  if (!window_) return;
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  RedrawWindow();
}

void DesktopHost::Present(const hosts::Monitor& monitor, bool changed) {
  if (textMode_) {
    PresentBlack();
    return;
  }
  shown_ = &monitor;
  if (drawsItself_) {
    PresentInWindowPixels(monitor, changed);
  } else if (renderer_ && picture_) {
    PresentWithRenderer(monitor, changed);
  }
}

void DesktopHost::PresentWithRenderer(const hosts::Monitor& monitor, bool changed) {
  if (changed) SDL_UpdateTexture(picture_, nullptr, monitor.pixels().data(), kWidth * 4);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Rect place = PictureRect(outW, outH, options_.integerScale);
  const SDL_Rect dst{place.x, place.y, place.w, place.h};
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  shownWidth_ = outW > 0 ? static_cast<int>(static_cast<long>(dst.w) * windowW / outW) : dst.w;

  // Black borders (the whole window drawn, as a flipped buffer needs,
  // without clearing what is then covered).
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const Rect& b : Borders(outW, outH, place)) {
    const SDL_Rect strip{b.x, b.y, b.w, b.h};
    if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &strip);
  }
  int kx = std::max(1, dst.w / kWidth), ky = std::max(1, dst.h / kHeight);
  if (options_.integerScale || (dst.w == kWidth * kx && dst.h == kHeight * ky)) {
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
      sharpW_ = sw;
      sharpH_ = sh;
    }
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &dst);
    } else {
      SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
    }
  }
  DrawNotesWithRenderer(place);
  SDL_RenderPresent(renderer_);
}

void DesktopHost::DrawNotesWithRenderer(const Rect& place) {
  SDL_Surface* box = notes_.Box(place.w, place.h);
  if (!box) return;
  if (box != notesTextureOf_ || !notesTexture_) {
    if (notesTexture_) SDL_DestroyTexture(notesTexture_);
    notesTexture_ = SDL_CreateTextureFromSurface(renderer_, box);
    notesTextureOf_ = box;
    if (notesTexture_) SDL_SetTextureBlendMode(notesTexture_, SDL_BLENDMODE_BLEND);
  }
  if (!notesTexture_) return;
  const int margin = std::max(1, place.h / 40);
  const SDL_Rect at{place.x + (place.w - box->w) / 2, place.y + place.h - box->h - margin, box->w,
                    box->h};
  SDL_RenderCopy(renderer_, notesTexture_, nullptr, &at);
}

// The notes over the picture in the window's own pixels, at its foot.
void DesktopHost::DrawNotesOnSurface(SDL_Surface* surface, const Rect& place) {
  SDL_Surface* box = notes_.Box(place.w, place.h);
  if (!box) return;
  const int margin = std::max(1, place.h / 40);
  SDL_Rect at{place.x + (place.w - box->w) / 2, place.y + place.h - box->h - margin, box->w,
              box->h};
  SDL_BlitSurface(box, nullptr, surface, &at);
}

void DesktopHost::PresentBlack() {
  if (!window_) return;
  int w = 0, h = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    DrawNotesWithRenderer(PictureRect(w, h, options_.integerScale));
    SDL_RenderPresent(renderer_);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    DrawNotesOnSurface(surface, PictureRect(surface->w, surface->h, options_.integerScale));
    SDL_UpdateWindowSurface(window_);
  }
  drawn_ = Drawn{};
}

// The picture scaled once, by the same sharp rule at any size (at whole
// multiples that is nearest), into the window's own pixels, which the window
// system then shows. The borders stay as drawn until the window is.
void DesktopHost::PresentInWindowPixels(const hosts::Monitor& monitor, bool changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew after a resize
  if (!surface) return;
  const Rect place = PictureRect(surface->w, surface->h, options_.integerScale);
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  shownWidth_ = surface->w > 0 ? static_cast<int>(static_cast<long>(place.w) * windowW / surface->w)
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
    const std::uint32_t* source = monitor.pixels().data();
    auto* firstRow = static_cast<std::uint8_t*>(surface->pixels) +
                     static_cast<std::ptrdiff_t>(shown.y) * surface->pitch +
                     shown.x * surface->format->BytesPerPixel;
    const Uint32 format = surface->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
        surface->pitch % 4 == 0) {
      scaler_.Scale(source, part, reinterpret_cast<std::uint32_t*>(firstRow), surface->pitch / 4);
    } else {
      // A display of other pixels: scaled aside, then converted.
      scaled_.resize(static_cast<std::size_t>(part.w) * part.h);
      scaler_.Scale(source, part, scaled_.data(), part.w);
      SDL_ConvertPixels(part.w, part.h, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), part.w * 4,
                        format, firstRow, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    DrawNotesOnSurface(surface, place);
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

void DesktopHost::Finish(Machine& machine) {
  FeedSound(machine);
  // Let the last tones play out (the exit animation ends with one).
  if (!quitRequested()) sound_.PlayOut();
  const std::string rest = consoleLines_.Flush();
  if (!rest.empty()) Note("game", rest, true);
  if (!quitRequested() && mustReadUntil_ > RealNow()) HoldForNotes();
  CloseWindow();
}

// A player who started the game from the desktop has no terminal: what the
// game said last stays in the window (opened for it if the game never
// showed one) until it has been read.
void DesktopHost::HoldForNotes() {
  if (!window_) {
    OpenWindow();
    textMode_ = true;
  }
  if (!window_) return;
  auto draw = [this] {
    wholeWindow_ = true;
    if (shown_ && !textMode_) {
      Present(*shown_, false);
    } else {
      PresentBlack();
    }
  };
  draw();
  for (;;) {
    const Nanos now = RealNow();
    if (now >= mustReadUntil_ || hosts::StopSignal() != 0) return;
    SDL_Event e;
    bool redraw = notes_.Expire(now);
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_CONTROLLERBUTTONDOWN:
          return;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
          redraw = true;
          break;
        case SDL_SYSWMEVENT:
          if (!WindowWasDestroyed(e, window_)) break;
          destroyedFromOutside_ = true;
          return;
        default:
          break;
      }
    }
    if (redraw) draw();
    SDL_WaitEventTimeout(nullptr, 20);
  }
}

bool DesktopHost::LastWindowSize(int& width, int& height) const {
  if (windowedW_ <= 0 || windowedH_ <= 0) return false;
  width = windowedW_;
  height = windowedH_;
  return true;
}

void DesktopHost::SaveScreenshot() {
  if (!shown_ || options_.screenshotDir.empty()) return;
  std::string error;
  if (std::optional<std::string> path = desktop::SaveScreenshot(
          shown_->pixels(), options_.screenshotDir, std::time(nullptr), error)) {
    messages_ << "rotorflug: picture saved as " << *path << '\n';
    Note("screenshot", "Bildschirmfoto gespeichert: " + *path);
  } else {
    messages_ << "rotorflug: " << error << '\n';
    Note("screenshot", "Bildschirmfoto nicht gespeichert: " + error);
  }
  messages_.flush();
}

void DesktopHost::OnConsoleOutput(std::string_view cp437) {
  console_ << decoder_.Feed(cp437);
  console_.flush();
  for (const std::string& line : consoleLines_.Feed(cp437)) Note("game", line, true);
}

void DesktopHost::OnTrace(std::string_view line) {
  if (outputs_) outputs_->OnTrace(line);
}

}  // namespace desktop
