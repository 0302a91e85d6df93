// Whether a window may be drawn by a graphics card, asked of the window
// system before any OpenGL is loaded: a renderer made only to find that it
// draws on the processor costs the window's first picture tens of
// milliseconds and tens of MiB of drivers.
#pragma once

struct SDL_Window;

namespace desktop {

// False only where no graphics card can draw the window: an X display that
// offers no direct rendering (neither DRI3 nor DRI2), as a virtual display
// (Xvfb) or a remote one. True where it may, and for other window systems.
bool MayDrawWithGraphicsCard(SDL_Window* window);

}  // namespace desktop
