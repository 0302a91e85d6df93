#include "graphics_card.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

namespace desktop {

namespace {

// True for SDL's software renderer, and for an OpenGL renderer whose driver
// rasterises on the processor unless the player asked for it by name.
bool DrawsWithCpu(SDL_Renderer* renderer, bool askedFor) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return true;
  if (askedFor || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  auto name = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

}  // namespace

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

SDL_Renderer* GraphicsCardRenderer(SDL_Window* window) {
  // Where no graphics card can draw the window, none is tried.
  const bool askedFor = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  SDL_Renderer* renderer = nullptr;
  if (askedFor || MayDrawWithGraphicsCard(window)) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (renderer && DrawsWithCpu(renderer, askedFor)) {
    // OpenGL drawn by the processor (a machine without graphics drivers, a
    // virtual display) costs several times what SDL's own drawing does, and
    // SDL's two passes of the sharp scale cost more than our one.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return renderer;
}

}  // namespace desktop
