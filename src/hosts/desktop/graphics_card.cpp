#include "graphics_card.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace desktop {

bool MayDrawWithGraphicsCard(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // The Xlib that SDL has loaded already.
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return true;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  if (!query) return true;
  int opcode = 0, event = 0, error = 0;
  return query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
         query(info.info.x11.display, "DRI2", &opcode, &event, &error);
}

}  // namespace desktop
