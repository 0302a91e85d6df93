/*
 * Runs the game in an SDL window for a player: real-time clock and sleep for the host core, events
 * in, picture, sound and notes out. PumpEvents drains SDL's queue into HandleEvent, which acts on
 * window events and the window's own keys and passes the other input to input_. Pictures come back
 * through Present, which remembers the monitor in shown_ for screenshots and the final wait.
 * Pausing is gathered from three flags, held_, focusLost_ and minimised_, by UpdateAway. Start
 * must succeed before the run, Finish comes after it, and the destructor shuts SDL down last.
 */
#include "desktop_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "hosts/common/run_program.h"
#include "hosts/desktop/screenshot.h"
#include "hosts/desktop/x11_errors.h"
#include "platform/machine.h"
#include "texts/host_texts.h"

namespace desktop {

namespace {

using platform::kMillisecond;
using platform::Machine;
using platform::Nanos;

// The header stands in for SDL's types with its own.
static_assert(kKeyPause == SDL_SCANCODE_PAUSE && kKeyMute == SDL_SCANCODE_F8 &&
              kKeyVolumeDown == SDL_SCANCODE_F9 && kKeyVolumeUp == SDL_SCANCODE_F10);

// SDL's video drivers and the libraries below them print their own notes
// when they find no display; the player gets one line from us instead.
int InitVideoQuietly() {
  // Whatever is already buffered goes out first, or it would be lost in /dev/null with SDL's
  // notes.
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Silencing needs both descriptors: without a saved copy stderr could not be brought back, so
  // then SDL's notes simply show.
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  int result = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // Flushed while stderr still points at /dev/null, so that text the libraries left in the buffer
  // does not appear after the restore.
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

}  // namespace

// input_ keeps a reference to the mixer that input() returns from the base class; the base is
// built before the members and destroyed after them, so the reference holds for input_'s whole
// life.
DesktopHost::DesktopHost(const DesktopOptions& options, std::ostream& console,
                         std::ostream& messages)
    : hosts::RealTimeHost(hosts::PixelOrder::kXrgb, {options.pauseWhenAway, options.joystick}),
      screenshotDir_(options.screenshotDir),
      console_(console),
      messages_(messages),
      counterHz_(SDL_GetPerformanceFrequency()),
      window_(options),
      sound_(options.mute, options.volume),
      input_(input(), {options.stickLeft, options.stickRight, options.button1, options.button2}) {}

// The gamepad and the sound are let go before SDL_Quit. The destructor of input_ runs after this
// body and calls LetGoOfGamepad again, which then finds no gamepad and does not call into SDL.
DesktopHost::~DesktopHost() {
  CloseWindow();
  input_.LetGoOfGamepad();
  sound_.Close();
  SDL_Quit();
}

bool DesktopHost::Start(std::string& error) {
  // SDL reads this hint while it initialises, so it is set before InitVideoQuietly. Stop signals
  // are then left to the program, which polls hosts::StopSignal().
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen game that hides itself when another window takes the focus
  // loses the player's place; it stays.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  LetErrorsOfVanishedWindowsPass();
  if (InitVideoQuietly() != 0) {
    error = std::string("no display available (") + SDL_GetError() +
            "); use --headless to run without a window";
    return false;
  }
  // SDL falls back to a window nobody sees when there is no display; only a
  // driver asked for by name may be one of those.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  // With SDL_VIDEODRIVER set the player asked for the driver, so even "dummy" is accepted; without
  // it the same driver means that no display was found.
  if ((name == "offscreen" || name == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display available; use --headless to run without a window";
    SDL_Quit();
    return false;
  }
  // Without controller support the arrow keys are the stick.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::string why;
  // A failure here is only reported and Start still returns true, unlike the two display failures
  // above.
  if (!sound_.Start(why)) {
    messages_ << "rotorflug: no sound (" << why << "); playing without\n";
    messages_.flush();
  }
  counterHz_ = SDL_GetPerformanceFrequency();
  return true;
}

Nanos DesktopHost::RealNow() {
  // Counted in double because the product would soon overflow 64 bits: with a 1 GHz counter, ticks
  // times 1e9 passes 2^64 after about 18 seconds. As an example, 5,000,000 ticks at 10 MHz give
  // 500,000,000 ns, half a second.
  return static_cast<Nanos>(static_cast<double>(SDL_GetPerformanceCounter()) * 1e9 /
                            static_cast<double>(counterHz_));
}

void DesktopHost::Sleep(Nanos wait) {
  if (wait <= 0) return;
  // SDL's timeout counts whole milliseconds, so it is rounded down and shortened by one to avoid
  // sleeping past the deadline: 5.7 ms waits at most 4. From 2 ms up the timeout is at least 1;
  // shorter waits sleep exactly and are not cut short by input. The null event leaves what arrived
  // in the queue for PumpEvents.
  if (wait >= 2 * kMillisecond) {
    // Wakes early for input; the core looks at the clock again.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(wait / kMillisecond) - 1);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
}

void DesktopHost::BeforeRetrace(Machine& machine, Nanos time) {
  if (outputs_) outputs_->OnRetrace(machine, time);
}

void DesktopHost::UpdateAway() {
  // The pause note and the redraw follow only a real change of stopped(). A window that loses the
  // focus and is then minimised gets them at most once, as long as it stays stopped in between.
  const bool was = stopped();
  SetAway(focusLost_ || minimised_);
  SetHeld(held_);
  if (stopped() == was) return;
  notes_.SetPaused(stopped());
  RedrawWindow();
}

void DesktopHost::PumpEvents() {
  // A stop signal ends the program as closing the window does, paused or not.
  if (hosts::StopSignal() != 0) RequestQuit();
  // Read once, so that everything drained in this call carries the same input time.
  Nanos at = inputTime();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, at);
  if (notes_.Expire(RealNow())) RedrawWindow();
}

void DesktopHost::Note(const std::string& kind, const std::string& text, bool mustRead) {
  const Nanos now = RealNow();
  const Nanos until = now + (mustRead ? NoteOverlay::kShownLong : NoteOverlay::kShown);
  notes_.Show(kind, text, until);
  // The later end wins, so no note shortens the time already promised to an earlier one. Finish
  // compares this with the clock to decide whether to hold the window open.
  if (mustRead) mustReadUntil_ = std::max(mustReadUntil_, until);
  RedrawWindow();
}

void DesktopHost::TogglePause() {
  // Kept apart from the focus and minimised flags, so that coming back to the window does not end
  // a pause the player asked for.
  held_ = !held_;
  UpdateAway();
}

// The speaker's loudness in steps, or off and on; the window says which.
void DesktopHost::ChangeSound(bool toggleMute, int volumeStep) {
  std::string why;
  // A failed change is reported, but the note below still appears and shows the state sound_ is
  // really in.
  if (!sound_.Change(toggleMute, volumeStep, why)) {
    messages_ << "rotorflug: no sound (" << why << ")\n";
    messages_.flush();
  }
  if (sound_.muted()) {
    Note("sound", texts::SoundOffNote());
  } else {
    Note("sound", texts::VolumeNote(sound_.volume()));
  }
}

bool DesktopHost::SoundChanged(bool& mute, int& volume) const {
  // Both are filled in even when the result is false.
  mute = sound_.muted();
  volume = sound_.volume();
  return sound_.changed();
}

void DesktopHost::HandleEvent(const SDL_Event& e, Nanos at) {
  switch (e.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_SYSWMEVENT:
      if (WindowWasDestroyed(e, window_.sdl())) {
        // The window object is told at once, so that later drawing and closing do not go on with a
        // window that no longer exists.
        window_.DestroyedFromOutside();
        RequestQuit();  // as if it had been closed
      }
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
      RedrawWindow();
      break;
    case SDL_RENDER_DEVICE_RESET:
      // A device reset loses the textures themselves, while a targets reset above loses only their
      // contents. Hence the extra two steps before the redraw.
      window_.DeviceReset();
      ScreenReplaced();
      RedrawWindow();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The window's own keys are tried first; one that HandleWindowKey claims never reaches the
      // game.
      if (!HandleWindowKey(e.key)) input_.OnKey(e.key, at);
      break;
    case SDL_TEXTINPUT:
      input_.OnText(e.text, at);
      break;
    case SDL_MOUSEMOTION:
      input_.OnMouseMotion(e.motion, window_.shownWidth(), at);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      input_.OnMouseButton(e.button, window_.open(), at);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      input_.OnGamepadDevice(e.cdevice, at);
      break;
    case SDL_CONTROLLERAXISMOTION:
      input_.OnGamepadAxis(e.caxis, at);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      input_.OnGamepadButton(e.cbutton, at);
      break;
    default:
      break;
  }
}

void DesktopHost::HandleWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      input_.Grab(true, window_.open());
      // Focus and minimising are tracked separately because either alone keeps the game away;
      // regaining one does not clear the other.
      focusLost_ = false;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      input_.Grab(false, window_.open());
      focusLost_ = true;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      UpdateAway();
      break;
    case SDL_WINDOWEVENT_RESTORED:
      minimised_ = false;
      UpdateAway();
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      // A move may bring the window to a monitor with another refresh rate, and RefreshPeriod
      // hands this value to the host core.
      window_.ReadRefreshRate();
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window_.SizeChanged(window.data1, window.data2);
      RedrawWindow();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      RedrawWindow();
      break;
    default:
      break;
  }
}

// Releases and repeats of these keys return true as well, so the game does not see half a key
// press. Toggles act on the first press only, as a held key would flip them back and forth; the
// volume keys follow the repeats, so holding one keeps stepping.
bool DesktopHost::HandleWindowKey(const SDL_KeyboardEvent& key) {
  bool down = key.type == SDL_KEYDOWN;
  SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_F11 || (sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT))) {
    if (down && !key.repeat && window_.ToggleFullscreen()) RedrawWindow();
    return true;
  }
  if (sym == SDLK_F12) {
    if (down && !key.repeat) SaveScreenshot();
    return true;
  }
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_PAUSE:
      if (down && !key.repeat) TogglePause();
      return true;
    case SDL_SCANCODE_F8:
      if (down && !key.repeat) ChangeSound(true, 0);
      return true;
    case SDL_SCANCODE_F9:
      if (down) ChangeSound(false, -kVolumeStep);
      return true;
    case SDL_SCANCODE_F10:
      if (down) ChangeSound(false, kVolumeStep);
      return true;
    default:
      return false;
  }
}

// Back in text mode the game is about to end (perhaps with a message on its
// console): the window stays, black, until the run has ended.
void DesktopHost::OnVideoModeChange(Machine&, bool graphics) {
  textMode_ = !graphics;
  if (graphics) {
    OpenWindow();
  } else if (window_.open()) {
    // With no picture remembered, F12 saves nothing and the final wait draws black.
    shown_ = nullptr;
    PresentBlack();
  }
}

void DesktopHost::OpenWindow() {
  if (!window_.Open(messages_)) return;
  // Reached only when Open returned true: the core is told that the screen is new before a redraw
  // is asked for, and input is taken last.
  ScreenReplaced();
  RedrawWindow();
  input_.WindowOpened();
}

void DesktopHost::CloseWindow() {
  // Comes before Close, because input_ must know whether a window was still open to stop text
  // input.
  input_.WindowClosing(window_.open());
  window_.Close();
}

void DesktopHost::RedrawWindow() {
  window_.DrawWholeWindow();
  Redraw();
}

void DesktopHost::Present(const hosts::Monitor& monitor, bool changed) {
  if (textMode_) {
    PresentBlack();
    return;
  }
  // Only the address is kept, so the monitor must outlive its use by SaveScreenshot and
  // HoldForNotes.
  shown_ = &monitor;
  window_.Present(monitor.pixels().data(), changed, notes_);
}

void DesktopHost::PresentBlack() {
  window_.PresentBlack(notes_);
}

void DesktopHost::Finish(Machine& machine) {
  // The order matters: the remaining sound is queued before it is played out, and the console's
  // unfinished last line becomes a note before mustReadUntil_ is checked, so that this line too
  // can hold the window open. A player who asked to quit waits for neither.
  FeedSound(machine);
  // Let the last tones play out (the exit animation ends with one).
  if (!quitRequested()) sound_.PlayOut();
  const std::string rest = consoleLines_.Flush();
  if (!rest.empty()) Note("game", rest, true);
  if (!quitRequested() && mustReadUntil_ > RealNow()) HoldForNotes();
  CloseWindow();
}

// A player who started the game from the desktop has no terminal: what the
// game said last stays in the window (opened for it if the game never
// showed one) until it has been read.
void DesktopHost::HoldForNotes() {
  if (!window_.open()) {
    OpenWindow();
    // A window opened only for the notes has no game picture to show, so draw takes the black
    // branch.
    textMode_ = true;
  }
  if (!window_.open()) return;
  auto draw = [this] {
    window_.DrawWholeWindow();
    if (shown_ && !textMode_) {
      Present(*shown_, false);
    } else {
      PresentBlack();
    }
  };
  draw();
  // The run is over, so events are read here directly and not through HandleEvent. Any key press
  // ends the wait, the window's own keys included: F12 closes the notes and saves nothing.
  for (;;) {
    const Nanos now = RealNow();
    if (now >= mustReadUntil_ || hosts::StopSignal() != 0) return;
    SDL_Event e;
    bool redraw = notes_.Expire(now);
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_CONTROLLERBUTTONDOWN:
          return;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
          redraw = true;
          break;
        case SDL_SYSWMEVENT:
          if (!WindowWasDestroyed(e, window_.sdl())) break;
          window_.DestroyedFromOutside();
          return;
        default:
          break;
      }
    }
    if (redraw) draw();
    // Wakes at least about every 20 ms, so that the deadline, a stop signal and expiring notes are
    // noticed without any event.
    SDL_WaitEventTimeout(nullptr, 20);
  }
}

void DesktopHost::SaveScreenshot() {
  // Nothing is saved or said when no picture has been shown, in text mode, or without a directory.
  if (!shown_ || screenshotDir_.empty()) return;
  std::string error;
  if (std::optional<std::string> path =
          desktop::SaveScreenshot(shown_->pixels(), screenshotDir_, std::time(nullptr), error)) {
    messages_ << "rotorflug: picture saved as " << *path << '\n';
    Note("screenshot", texts::ScreenshotSavedNote(*path));
  } else {
    messages_ << "rotorflug: " << error << '\n';
    Note("screenshot", texts::ScreenshotNotSavedNote(error));
  }
  messages_.flush();
}

void DesktopHost::OnConsoleOutput(std::string_view cp437) {
  // The same bytes go two ways: decoded to the console stream at once, and gathered into lines for
  // notes in the window. Text whose line has not ended waits in consoleLines_ until Finish flushes
  // it.
  console_ << decoder_.Feed(cp437);
  console_.flush();
  for (const std::string& line : consoleLines_.Feed(cp437)) Note("game", line, true);
}

void DesktopHost::OnTrace(std::string_view line) {
  // The outputs are optional; without SetOutputs the trace line is dropped here.
  if (outputs_) outputs_->OnTrace(line);
}

}  // namespace desktop
