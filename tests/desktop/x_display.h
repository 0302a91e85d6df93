// A virtual X display of the test's own (Xvfb) and the few Xlib calls the
// desktop tests make on it: find the game's window, read its pixels, close it
// as a window manager would, type on the keyboard. Xlib and the XTest
// extension are loaded at run time, so the tests need no X libraries to link.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rotorflug::testing {

struct Xlib {
  void* lib = nullptr;
  void* xtest = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  Status (*FetchName)(Display*, Window, char**) = nullptr;
  int (*Free)(void*) = nullptr;
  Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  XImage* (*GetImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                      int) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  int (*SelectInput)(Display*, Window, long) = nullptr;
  int (*Pending)(Display*) = nullptr;
  int (*NextEvent)(Display*, XEvent*) = nullptr;
  int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
  int (*DestroyWindow)(Display*, Window) = nullptr;
  KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
  int (*WarpPointer)(Display*, Window, Window, int, int, unsigned, unsigned, int, int) = nullptr;
  int (*FakeKeyEvent)(Display*, unsigned, Bool, unsigned long) = nullptr;     // XTest
  int (*FakeButtonEvent)(Display*, unsigned, Bool, unsigned long) = nullptr;  // XTest
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  ErrorHandler (*SetErrorHandler)(ErrorHandler) = nullptr;

  bool Load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    bool ok = get(OpenDisplay, "XOpenDisplay") && get(CloseDisplay, "XCloseDisplay") &&
              get(QueryTree, "XQueryTree") && get(FetchName, "XFetchName") && get(Free, "XFree") &&
              get(GetWindowAttributes, "XGetWindowAttributes") && get(GetImage, "XGetImage") &&
              get(InternAtom, "XInternAtom") && get(GetWindowProperty, "XGetWindowProperty") &&
              get(SendEvent, "XSendEvent") && get(Sync, "XSync") &&
              get(SelectInput, "XSelectInput") && get(Pending, "XPending") &&
              get(NextEvent, "XNextEvent") && get(SetInputFocus, "XSetInputFocus") &&
              get(DestroyWindow, "XDestroyWindow") && get(WarpPointer, "XWarpPointer") &&
              get(KeysymToKeycode, "XKeysymToKeycode") && get(SetErrorHandler, "XSetErrorHandler");
    xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xtest) {
      FakeKeyEvent = reinterpret_cast<decltype(FakeKeyEvent)>(dlsym(xtest, "XTestFakeKeyEvent"));
      FakeButtonEvent =
          reinterpret_cast<decltype(FakeButtonEvent)>(dlsym(xtest, "XTestFakeButtonEvent"));
    }
    return ok;
  }
};

// An Xvfb of its own, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { Stop(); }

  // False, with `why`, when there is no Xvfb or it does not come up.
  bool Start(std::string& why) {
    if (!x_.Load()) {
      why = "libX11 cannot be loaded";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why = "no pipe";
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why = "Xvfb did not start";
      Stop();
      return false;
    }
    name_ = ":" + number;
    // The game's windows come and go while the test looks at them: a window
    // gone between two requests is an error to step over, not the end of the test.
    x_.SetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = x_.OpenDisplay(name_.c_str());
    if (!display_) {
      why = "cannot connect to Xvfb on " + name_;
      Stop();
      return false;
    }
    return true;
  }

  // A window manager on the display (Debian's openbox), as a player's desktop
  // has one: it frames, places and focuses the game's window. False when
  // there is none.
  bool StartWindowManager() {
    wm_ = fork();
    if (wm_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setenv("DISPLAY", name_.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (wm_ < 0) return false;
    // It is there once it has made its check window known on the root.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(wm_, nullptr, WNOHANG) == wm_) {
        wm_ = -1;
        return false;
      }
      if (x_.InternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True) != None) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (wm_ > 0) {
      kill(wm_, SIGKILL);
      waitpid(wm_, nullptr, 0);
      wm_ = -1;
    }
    if (display_) x_.CloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
      // Xvfb can miss a SIGTERM that comes just before it sleeps, and then
      // sleeps its full ten minutes: after a few seconds it is killed.
      kill(pid_, SIGTERM);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    pid_ = -1;
  }

  const std::string& name() const { return name_; }
  Display* display() { return display_; }
  Xlib& x() { return x_; }
  Window root() { return DefaultRootWindow(display_); }

  // The shown top-level window titled `title`, if there is one (inside the
  // frame of a window manager too).
  std::optional<Window> FindWindow(const char* title) {
    x_.Sync(display_, False);
    return FindWindowBelow(root(), title, 2);
  }

  // The window's pixels as 0xRRGGBB, row after row; empty when it cannot be read.
  std::vector<std::uint32_t> Capture(Window w, int& width, int& height) {
    XWindowAttributes a;
    if (!x_.GetWindowAttributes(display_, w, &a)) return {};
    width = a.width;
    height = a.height;
    XImage* image = x_.GetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        pixels[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // What a window manager sends when the player clicks the close box.
  void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = x_.InternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(x_.InternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    x_.SendEvent(display_, w, False, NoEventMask, &e);
    x_.Sync(display_, False);
  }

  // The window taken away under the program's feet, as a crashed window
  // manager or a killed compositor can leave it: every later request of the
  // program about it is an error.
  void Destroy(Window w) {
    x_.DestroyWindow(display_, w);
    x_.Sync(display_, False);
  }

  bool CanType() const { return x_.FakeKeyEvent != nullptr; }

  // The window's _NET_WM_ICON: width, height, then 0xAARRGGBB a pixel.
  std::vector<unsigned long> Icon(Window w) {
    Atom icon = x_.InternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (x_.GetWindowProperty(display_, w, icon, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                             &count, &left, &data) == Success &&
        data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) x_.Free(data);
    return values;
  }

  void Focus(Window w) {
    x_.SetInputFocus(display_, w, RevertToParent, CurrentTime);
    x_.Sync(display_, False);
  }
  // No window has the keyboard: the one that had it has lost the focus.
  void Unfocus() {
    x_.SetInputFocus(display_, None, RevertToNone, CurrentTime);
    x_.Sync(display_, False);
  }

  // A key of the keyboard pressed or let go, as if typed.
  void Key(KeySym sym, bool down) {
    x_.FakeKeyEvent(display_, x_.KeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    x_.Sync(display_, False);
  }

  // The left mouse button pressed and let go over the window's middle with
  // no time between, as a touchpad's tap or synthetic input delivers a click.
  void Click(Window w) {
    XWindowAttributes a;
    if (!x_.GetWindowAttributes(display_, w, &a)) return;
    x_.WarpPointer(display_, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
    x_.FakeButtonEvent(display_, 1, True, CurrentTime);
    x_.FakeButtonEvent(display_, 1, False, CurrentTime);
    x_.Sync(display_, False);
  }

  // Keys pressed and let go one after the other with no pause at all, in one
  // go to the server: capitals with Shift held.
  void TypeBurst(const std::vector<KeySym>& keys) {
    const unsigned shift = x_.KeysymToKeycode(display_, XK_Shift_L);
    for (KeySym k : keys) {
      const bool upper = k >= XK_A && k <= XK_Z;
      const unsigned code = x_.KeysymToKeycode(display_, upper ? k - XK_A + XK_a : k);
      if (upper) x_.FakeKeyEvent(display_, shift, True, CurrentTime);
      x_.FakeKeyEvent(display_, code, True, CurrentTime);
      x_.FakeKeyEvent(display_, code, False, CurrentTime);
      if (upper) x_.FakeKeyEvent(display_, shift, False, CurrentTime);
    }
    x_.Sync(display_, False);
  }

  // From now on, windows created or shown on the display are counted.
  void WatchWindows() {
    x_.SelectInput(display_, root(), SubstructureNotifyMask);
    x_.Sync(display_, False);
  }
  int WindowsShown() { return Count(true); }
  // Of those, how many were mapped (made visible) since the last look.
  int WindowsMapped() { return Count(false); }

 private:
  std::optional<Window> FindWindowBelow(Window top, const char* title, int depth) {
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (!x_.QueryTree(display_, top, &rootReturn, &parent, &children, &count)) return {};
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (x_.FetchName(display_, children[i], &name) && name) {
        XWindowAttributes a;
        if (std::strcmp(name, title) == 0 && x_.GetWindowAttributes(display_, children[i], &a) &&
            a.map_state == IsViewable) {
          found = children[i];
        }
        x_.Free(name);
      }
    }
    for (unsigned i = 0; i < count && !found && depth > 1; ++i) {
      found = FindWindowBelow(children[i], title, depth - 1);
    }
    if (children) x_.Free(children);
    return found;
  }

  int Count(bool created) {
    x_.Sync(display_, False);
    int n = 0;
    while (x_.Pending(display_)) {
      XEvent e;
      x_.NextEvent(display_, &e);
      if (e.type == MapNotify || (created && e.type == CreateNotify)) ++n;
    }
    return n;
  }

  Xlib x_;
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
  pid_t wm_ = -1;
};

// The built program, run on a display: its output in files, its end awaited.
class Child {
 public:
  // `audioDriver`: SDL's sound driver (its dummy sound card unless told);
  // `cpu`: the one processor it runs on (any when -1); `noOutput`: its
  // standard output and error closed, as for a program started from a
  // desktop's menu with nothing to take them.
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::string& display, const std::string& outputBase,
        const char* audioDriver = "dummy", int cpu = -1, bool noOutput = false)
      : out_(outputBase + ".out"), err_(outputBase + ".err") {
    pid_ = fork();
    if (pid_ == 0) {
      if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
      }
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_AUDIODRIVER", audioDriver, 1);
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("WAYLAND_DISPLAY");
      int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      if (noOutput) {
        close(1);
        close(2);
      }
      std::vector<std::string> storage = {program};
      storage.insert(storage.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& s : storage) argv.push_back(s.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // The exit code (-signal when killed), or nothing when it still runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!code_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
  }

  const std::string& outPath() const { return out_; }
  const std::string& errPath() const { return err_; }

  // Where each of the program's threads is, for a test's message when the
  // program does not end (empty without gdb).
  std::string Backtrace() const {
    if (code_) return "";
    std::string command = "gdb -p " + std::to_string(pid_) +
                          " -batch -nx -ex 'thread apply all bt 25' </dev/null 2>/dev/null";
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
      pclose(p);
    }
    return text;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> code_;
};

}  // namespace rotorflug::testing
