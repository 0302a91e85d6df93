#include "x11_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>

namespace desktop {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

ErrorHandler previousHandler = nullptr;

int LetVanishedPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void LetErrorsOfVanishedWindowsPass() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  // The same Xlib that SDL loads by its name later. It stays loaded: the
  // handler lives in it for as long as the program runs.
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return;
  auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (!set) return;
  ErrorHandler before = set(LetVanishedPass);
  if (before != LetVanishedPass) previousHandler = before;
}

}  // namespace desktop
