// Xlib ends the program on any X error unless someone handles it. The X
// server answers late: an error about a window that is already gone (SDL's
// wake-up messages from other threads and connections race with the window's
// destruction) can arrive while SDL closes its connections, after it has put
// back the handler it found at its start. So ours is installed before SDL
// starts, and SDL puts back ours.
#pragma once

#include <SDL.h>

namespace desktop {

// Loads Xlib when there is an X display to talk to, and makes errors about a
// window or drawable that no longer exists pass; every other error still goes
// to Xlib's own handler. Call before SDL's video starts; does nothing without
// a display or Xlib.
void LetErrorsOfVanishedWindowsPass();

// Another program may destroy the window (as `xdotool windowclose` does);
// SDL says nothing of it, and a game paused for the lost focus would wait
// for ever. Once WatchForDestruction has let X's events through, the event
// that says the window is gone is seen by WindowWasDestroyed.
void WatchForDestruction();
bool WindowWasDestroyed(const SDL_Event& event, SDL_Window* window);
// Before SDL_DestroyWindow of a window destroyed from outside: SDL would
// unmap it and wait for the server's word that it is unmapped, which never
// comes for a window that is gone; that word is put into SDL's queue here.
void LetSdlLetGoOfDestroyedWindow(SDL_Window* window);

}  // namespace desktop
