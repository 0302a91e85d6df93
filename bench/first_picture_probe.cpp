// Preloaded into the desktop host (LD_PRELOAD) by scripts/bench.sh: notes the
// wall-clock moments at which the window is created and at which the first
// two frames are presented (the window's black first frame, then the first
// picture of the game), as CLOCK_REALTIME nanoseconds, one line each, in the
// file named by ROTORFLUG_PROBE_LOG. Nothing in the program changes.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void Note(const char* what) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const char* path = std::getenv("ROTORFLUG_PROBE_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %lld\n", what,
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(f);
  }
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Loaded() {
  Note("loaded");
}

// A frame reaches the window through the renderer or, when the program draws
// the picture itself (no graphics card), through the window's surface.
void NotePresent() {
  static int presents = 0;
  if (presents < 2) Note(++presents == 1 ? "present-black" : "present-picture");
}

}  // namespace

extern "C" {

// The renderer and window are opaque here; only the calls are passed on.
void SDL_RenderPresent(void* renderer) {
  static auto next = Next<void (*)(void*)>("SDL_RenderPresent");
  NotePresent();
  next(renderer);
}

int SDL_UpdateWindowSurface(void* window) {
  static auto next = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
  NotePresent();
  return next(window);
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static auto next = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  NotePresent();
  return next(window, rects, count);
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
  static auto next = Next<void* (*)(const char*, int, int, int, int, unsigned)>("SDL_CreateWindow");
  Note("window");
  return next(title, x, y, w, h, flags);
}

}  // extern "C"
