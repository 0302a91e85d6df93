// Xlib ends the program on any X error unless someone handles it. The X
// server answers late: an error about a window that is already gone (SDL's
// wake-up messages from other threads and connections race with the window's
// destruction) can arrive while SDL closes its connections, after it has put
// back the handler it found at its start. So ours is installed before SDL
// starts, and SDL puts back ours.
#pragma once

namespace desktop {

// Loads Xlib when there is an X display to talk to, and makes errors about a
// window or drawable that no longer exists pass; every other error still goes
// to Xlib's own handler. Call before SDL's video starts; does nothing without
// a display or Xlib.
void LetErrorsOfVanishedWindowsPass();

}  // namespace desktop
