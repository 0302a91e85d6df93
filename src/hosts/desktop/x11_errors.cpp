#include "x11_errors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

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

void WatchForDestruction() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11") SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void LetSdlLetGoOfDestroyedWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return;
  using PutBack = int (*)(Display*, XEvent*);
  auto putBack = reinterpret_cast<PutBack>(dlsym(xlib, "XPutBackEvent"));
  if (!putBack) return;
  XEvent unmapped{};
  unmapped.type = UnmapNotify;
  unmapped.xunmap.display = info.info.x11.display;
  unmapped.xunmap.event = info.info.x11.window;
  unmapped.xunmap.window = info.info.x11.window;
  putBack(info.info.x11.display, &unmapped);
}

bool WindowWasDestroyed(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || !window || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  // Every X event comes this way (each motion of the mouse): only a
  // destruction is looked at further.
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return x.xdestroywindow.window == info.info.x11.window;
}

}  // namespace desktop
