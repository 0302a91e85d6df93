// Xlib ends the program on any X error unless someone handles it. SDL sends
// some requests from other threads and connections (its wake-up messages
// among them), which can race with the window's destruction; an error about
// a window or drawable that is already gone is let pass.
#pragma once

namespace desktop {

// Installs the handler when the program uses Xlib (SDL's X11 driver); does
// nothing otherwise. Other errors go to the handler that was there before.
void LetErrorsOfVanishedWindowsPass();

}  // namespace desktop
