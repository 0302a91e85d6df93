// Whether a window is drawn by a graphics card. The window system is asked
// before any OpenGL is loaded: a renderer made only to find that it draws on
// the processor costs the window's first picture tens of milliseconds and
// tens of MiB of drivers.
#pragma once

struct SDL_Window;
struct SDL_Renderer;

namespace desktop {

// False only where no graphics card can draw the window: an X display that
// offers no direct rendering (neither DRI3 nor DRI2), as a virtual display
// (Xvfb) or a remote one. True where it may, and for other window systems.
bool MayDrawWithGraphicsCard(SDL_Window* window);

// A renderer of `window` that a graphics card draws, or nullptr where the
// processor would draw it. A renderer asked for by name (SDL_RENDER_DRIVER)
// is tried wherever, and kept unless it is SDL's software renderer.
SDL_Renderer* GraphicsCardRenderer(SDL_Window* window);

}  // namespace desktop
