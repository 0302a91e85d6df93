#include "x11_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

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
  // Only the Xlib that SDL has loaded already: the program itself does not link it.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (set) {
    ErrorHandler before = set(LetVanishedPass);
    if (before != LetVanishedPass) previousHandler = before;
  }
  dlclose(xlib);
}

}  // namespace desktop
