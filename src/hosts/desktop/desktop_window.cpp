/*
 * Opens the game's SDL window, chooses what draws it and passes the pictures on to that presenter.
 * Open tries a graphics card first, then the window's own surface, then SDL's software renderer.
 * Without a presenter the drawing calls do nothing, so they may come before Open or after Close.
 * The size outside full screen is kept apart from the window and outlives it, for LastWindowSize.
 */
#include "desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "hosts/desktop/graphics_card.h"
#include "hosts/desktop/renderer_presenter.h"
#include "hosts/desktop/surface_presenter.h"
#include "hosts/desktop/window_icon.h"
#include "hosts/desktop/x11_errors.h"
#include "platform/vga.h"

namespace desktop {

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

}  // namespace

DesktopWindow::DesktopWindow(const DesktopOptions& options)
    : scale_(options.scale),
      width_(options.width),
      height_(options.height),
      startFullscreen_(options.fullscreen),
      integerScale_(options.integerScale) {}

bool DesktopWindow::Open(std::ostream& messages) {
  if (window_) return false;
  int scale = std::clamp(scale_, 1, 16);
  // 240 lines for each step of the scale, not 200, give the window a 4:3 shape: scale 3 opens 960
  // x 720.
  int w = kWidth * scale, h = 240 * scale;
  if (width_ > 0 && height_ > 0) {
    // A size asked for that is smaller than the game's picture is raised to it, each side by
    // itself.
    w = std::max(width_, kWidth);
    h = std::max(height_, kHeight);
  }
  // Hidden until its renderer is chosen: making one may replace the window
  // system's window by another, and the player (or a window manager) would
  // see a window appear and vanish.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (startFullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ =
      SDL_CreateWindow("Rotorflug", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  // Gives LastWindowSize an answer even if no SizeChanged follows; a size noted earlier is kept
  // when the window is opened again.
  if (window_ && !startFullscreen_ && windowedW_ == 0) {
    windowedW_ = w;
    windowedH_ = h;
  }
  if (!window_) {
    messages << "rotorflug: no window: " << SDL_GetError() << '\n';
    messages.flush();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kWidth, kHeight);
  WatchForDestruction();
  std::vector<std::uint8_t> icon = WindowIconPixels();
  if (!icon.empty()) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kWindowIconSize, kWindowIconSize, 32,
                                           kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    // The surface borrows the pixels of `icon`, so it is freed while they still exist; SDL keeps
    // its own copy for the window.
    if (surface) SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
  fullscreen_ = startFullscreen_;
  // Where no graphics card can draw the window, none is tried: the
  // processor draws from the first picture on.
  SDL_Renderer* renderer = GraphicsCardRenderer(window_);
  bool drawsItself = false;
  if (!renderer) {
    // The processor draws, straight into the window's pixels: the window
    // system's own image, not one made through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    drawsItself = SDL_GetWindowSurface(window_) != nullptr;
    // Tried only when the surface failed, as SDL does not allow a window surface and a renderer on
    // one window.
    if (!drawsItself) renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  SDL_ShowWindow(window_);
  if (!renderer && !drawsItself) return false;
  ReadRefreshRate();
  if (renderer) {
    // The presenter takes over the renderer and destroys it in its destructor.
    presenter_ = std::make_unique<RendererPresenter>(window_, renderer, integerScale_);
  } else {
    presenter_ = std::make_unique<SurfacePresenter>(window_, integerScale_);
  }
  return true;
}

void DesktopWindow::Close() {
  // The presenter goes first: a renderer it holds must be destroyed while its window still exists.
  presenter_.reset();
  if (window_ && destroyedFromOutside_) LetSdlLetGoOfDestroyedWindow(window_);
  if (window_) SDL_DestroyWindow(window_);
  destroyedFromOutside_ = false;
  window_ = nullptr;
}

void DesktopWindow::Present(const std::uint32_t* picture, bool changed, NoteOverlay& notes) {
  if (presenter_) presenter_->Present(picture, changed, notes, shownWidth_);
}

void DesktopWindow::PresentBlack(NoteOverlay& notes) {
  if (presenter_) presenter_->PresentBlack(notes);
}

void DesktopWindow::DrawWholeWindow() {
  if (presenter_) presenter_->DrawWholeWindow();
}

void DesktopWindow::DeviceReset() {
  if (presenter_) presenter_->DeviceReset();
}

bool DesktopWindow::ToggleFullscreen() {
  if (!window_) return false;
  // Flipped before SDL is asked, so that a SizeChanged that follows from the switch sees the new
  // state and does not keep the full screen size.
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  return true;
}

void DesktopWindow::SizeChanged(int width, int height) {
  if (fullscreen_) return;
  windowedW_ = width;
  windowedH_ = height;
}

void DesktopWindow::ReadRefreshRate() {
  if (!window_) return;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  // When SDL cannot name the window's display, the first one is asked. A rate of 0, SDL's value
  // for unknown, leaves the period as it was, at first a 60th of a second; 144 Hz gives about 6.9
  // ms.
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ = platform::kSecond / mode.refresh_rate;
  }
}

bool DesktopWindow::LastWindowSize(int& width, int& height) const {
  // On false, `width` and `height` are left untouched.
  if (windowedW_ <= 0 || windowedH_ <= 0) return false;
  width = windowedW_;
  height = windowedH_;
  return true;
}

}  // namespace desktop
