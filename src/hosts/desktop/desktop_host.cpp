#include "desktop_host.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace desktop {

namespace {

using platform::InputEvent;
using platform::Machine;
using platform::Nanos;

constexpr Nanos kMaxLag = 250 * platform::kMillisecond;    // behind real time by more: skip it
constexpr Nanos kSoundLead = 30 * platform::kMillisecond;  // sound queued ahead of the picture
constexpr double kStickDeadZone = 0.12;

// The PC key a special key of the keyboard gives, by name; nothing for other keys.
const char* PcKeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return "Tab";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    case SDLK_F1:
      return "F1";
    case SDLK_F2:
      return "F2";
    case SDLK_F3:
      return "F3";
    case SDLK_F4:
      return "F4";
    case SDLK_F5:
      return "F5";
    case SDLK_F6:
      return "F6";
    case SDLK_F7:
      return "F7";
    case SDLK_F8:
      return "F8";
    case SDLK_F9:
      return "F9";
    case SDLK_F10:
      return "F10";
    case SDLK_F12:
      return "F12";
    default:
      return nullptr;
  }
}

// Decodes one UTF-8 sequence; returns 0 for a broken one.
char32_t NextCodePoint(const unsigned char*& p) {
  unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0;
  char32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  return cp;
}

}  // namespace

DesktopHost::DesktopHost(const DesktopOptions& options, std::ostream& console)
    : options_(options),
      console_(console),
      pixels_(platform::kScreenWidth * platform::kScreenHeight) {}

DesktopHost::~DesktopHost() {
  CloseWindow();
  if (controller_) SDL_GameControllerClose(controller_);
  if (audio_) SDL_CloseAudioDevice(audio_);
  SDL_Quit();
}

bool DesktopHost::Start(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display available (") + SDL_GetError() +
            "); use --headless to run without a window";
    return false;
  }
  // SDL falls back to a window nobody sees when there is no display; only a
  // driver asked for by name may be one of those.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display available; use --headless to run without a window";
    SDL_Quit();
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    // Without controller support the arrow keys are the stick.
  }
  if (!options_.mute && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = sound_.sampleRate();
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms a buffer
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_) SDL_PauseAudioDevice(audio_, 0);
  }
  counterHz_ = SDL_GetPerformanceFrequency();
  realBase_ = SDL_GetPerformanceCounter();
  return true;
}

Nanos DesktopHost::RealNow() const {
  std::uint64_t ticks = SDL_GetPerformanceCounter() - realBase_;
  return static_cast<Nanos>(static_cast<double>(ticks) * 1e9 / static_cast<double>(counterHz_)) -
         baseShift_;
}

void DesktopHost::HoldTo(Machine& machine, Nanos time) {
  Nanos real = RealNow();
  if (real - time > kMaxLag) {
    baseShift_ += real - time;  // the machine fell behind (a busy host): do not race to catch up
    return;
  }
  while (time > real) {
    Nanos wait = time - real;
    if (wait > 2 * platform::kMillisecond) {
      SDL_WaitEventTimeout(nullptr, static_cast<int>(wait / platform::kMillisecond) - 1);
      if (PumpEvents(machine, machine.Now())) return;
    } else {
      SDL_Delay(0);
    }
    real = RealNow();
  }
}

void DesktopHost::OnRetrace(Machine& machine, Nanos time) {
  if (outputs_) outputs_->OnRetrace(machine, time);
  HoldTo(machine, time);
  PumpEvents(machine, time);
  FeedSound(machine);
  if (window_) Present(machine);
}

Nanos DesktopHost::Idle(Machine& machine, Nanos until) {
  // Sleep until real time reaches `until`, waking for input.
  for (;;) {
    FeedSound(machine);
    Nanos real = RealNow();
    Nanos at = std::clamp(real, machine.Now(), until);
    if (PumpEvents(machine, at)) return at;
    if (real >= until) return until;
    Nanos wait = std::min<Nanos>(until - real, 10 * platform::kMillisecond);
    SDL_WaitEventTimeout(nullptr,
                         std::max<int>(1, static_cast<int>(wait / platform::kMillisecond)));
  }
}

bool DesktopHost::PumpEvents(Machine& machine, Nanos at) {
  bool queued = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        machine.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) machine.RequestQuit();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Grab(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Grab(false);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(machine, e.key, at, queued);
        break;
      case SDL_TEXTINPUT:
        HandleText(machine, e.text.text, at, queued);
        break;
      case SDL_MOUSEMOTION:
        if (grabbed_) {
          mouseRemainderX_ += e.motion.xrel;
          mouseRemainderY_ += e.motion.yrel;
          auto dx = static_cast<std::int32_t>(mouseRemainderX_);
          auto dy = static_cast<std::int32_t>(mouseRemainderY_);
          mouseRemainderX_ -= dx;
          mouseRemainderY_ -= dy;
          if (dx || dy) {
            machine.QueueInput(InputEvent::MouseMove(at, dx, dy));
            queued = true;
          }
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (!grabbed_) {
          if (down) Grab(true);  // a click into the window takes the mouse again
          break;
        }
        int which = e.button.button == SDL_BUTTON_LEFT    ? 0
                    : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                          : -1;
        if (which >= 0) {
          machine.QueueInput(InputEvent::MouseButton(at, static_cast<std::uint8_t>(which), down));
          queued = true;
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        if (!controller_) controller_ = SDL_GameControllerOpen(e.cdevice.which);
        UpdateKeyStick(machine, at, queued);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (controller_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
          SDL_GameControllerClose(controller_);
          controller_ = nullptr;
          padAxis_ = 0.0;
          UpdateKeyStick(machine, at, queued);
          for (int b = 1; b <= 2; ++b) SetButton(machine, b, false, at, queued);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
          double v = e.caxis.value / 32767.0;
          double m =
              std::fabs(v) < kStickDeadZone
                  ? 0.0
                  : std::copysign((std::fabs(v) - kStickDeadZone) / (1.0 - kStickDeadZone), v);
          padAxis_ = std::clamp(m, -1.0, 1.0);
          UpdateKeyStick(machine, at, queued);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
          case SDL_CONTROLLER_BUTTON_A:
          case SDL_CONTROLLER_BUTTON_X:
            SetButton(machine, 1, down, at, queued);
            break;
          case SDL_CONTROLLER_BUTTON_B:
          case SDL_CONTROLLER_BUTTON_Y:
            SetButton(machine, 2, down, at, queued);
            break;
          case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            keyLeft_ = down;
            UpdateKeyStick(machine, at, queued);
            break;
          case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            keyRight_ = down;
            UpdateKeyStick(machine, at, queued);
            break;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  return queued;
}

void DesktopHost::HandleKey(Machine& machine, const SDL_KeyboardEvent& key, Nanos at,
                            bool& queued) {
  bool down = key.type == SDL_KEYDOWN;
  SDL_Keycode sym = key.keysym.sym;
  if (down && !key.repeat &&
      (sym == SDLK_F11 || (sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT)))) {
    ToggleFullscreen();
    return;
  }
  if (!controller_) {
    // Without a gamepad the arrow keys and Ctrl/Alt are the joystick, not keys.
    switch (sym) {
      case SDLK_LEFT:
        keyLeft_ = down;
        UpdateKeyStick(machine, at, queued);
        return;
      case SDLK_RIGHT:
        keyRight_ = down;
        UpdateKeyStick(machine, at, queued);
        return;
      case SDLK_LCTRL:
        SetButton(machine, 1, down, at, queued);
        return;
      case SDLK_LALT:
        SetButton(machine, 2, down, at, queued);
        return;
      default:
        break;
    }
  }
  if (!down) return;
  if (const char* name = PcKeyName(sym)) {
    if (auto k = platform::PcKeyForName(name)) {
      machine.QueueInput(InputEvent::Key(at, k->character, k->scan));
      queued = true;
    }
  }
}

void DesktopHost::HandleText(Machine& machine, const char* utf8, Nanos at, bool& queued) {
  auto p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    char32_t cp = NextCodePoint(p);
    if (auto k = platform::PcKeyForCharacter(cp)) {
      machine.QueueInput(InputEvent::Key(at, k->character, k->scan));
      queued = true;
    }
  }
}

void DesktopHost::UpdateKeyStick(Machine& machine, Nanos at, bool& queued) {
  double keys = (keyRight_ ? 1.0 : 0.0) - (keyLeft_ ? 1.0 : 0.0);
  SetAxis(machine, keys != 0.0 ? keys : padAxis_, at, queued);
}

void DesktopHost::SetAxis(Machine& machine, double x, Nanos at, bool& queued) {
  if (x == axis_) return;
  axis_ = x;
  machine.QueueInput(InputEvent::JoyAxis(at, x));
  queued = true;
}

void DesktopHost::SetButton(Machine& machine, int button, bool down, Nanos at, bool& queued) {
  if (buttons_[button] == down) return;
  buttons_[button] = down;
  machine.QueueInput(InputEvent::JoyButton(at, static_cast<std::uint8_t>(button), down));
  queued = true;
}

void DesktopHost::OnVideoModeChange(Machine&, bool graphics) {
  if (graphics) {
    OpenWindow();
  } else {
    CloseWindow();
  }
}

void DesktopHost::OpenWindow() {
  if (window_) return;
  int scale = std::clamp(options_.scale, 1, 16);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Rotorflug", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             320 * scale, 240 * scale, flags);
  if (!window_) return;
  fullscreen_ = options_.fullscreen;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return;
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               platform::kScreenWidth, platform::kScreenHeight);
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refreshSeconds_ = 1.0 / mode.refresh_rate;
  }
  SDL_StartTextInput();
  Grab(true);
}

void DesktopHost::CloseWindow() {
  Grab(false);
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  sharp_ = picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  sharpW_ = sharpH_ = 0;
}

void DesktopHost::ToggleFullscreen() {
  if (!window_) return;
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void DesktopHost::Grab(bool on) {
  if (on && !window_) return;
  if (grabbed_ == on) return;
  grabbed_ = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void DesktopHost::Present(const Machine& machine) {
  if (!renderer_ || !picture_) return;
  std::uint64_t now = SDL_GetPerformanceCounter();
  // Retraces come at 70 Hz; a 60 Hz display gets the newest picture at each of its refreshes.
  if (lastPresent_ != 0 &&
      static_cast<double>(now - lastPresent_) / static_cast<double>(counterHz_) <
          refreshSeconds_ * 0.75) {
    return;
  }
  lastPresent_ = now;

  std::array<std::uint32_t, 256> lut;
  for (int i = 0; i < 256; ++i) {
    const auto& c = machine.vga().dac(i);
    lut[i] = 0xFF000000u | std::uint32_t{platform::Vga::Expand6To8(c[0])} << 16 |
             std::uint32_t{platform::Vga::Expand6To8(c[1])} << 8 | platform::Vga::Expand6To8(c[2]);
  }
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> idx;
  machine.vga().RenderIndices(machine.LatchedStartAddress(), idx.data());
  for (std::size_t i = 0; i < idx.size(); ++i) pixels_[i] = lut[idx[i]];
  SDL_UpdateTexture(picture_, nullptr, pixels_.data(), platform::kScreenWidth * 4);

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  SDL_Rect dst;
  if (options_.integerScale) {
    int k = std::max(1, std::min(outW / platform::kScreenWidth, outH / platform::kScreenHeight));
    dst = {(outW - platform::kScreenWidth * k) / 2, (outH - platform::kScreenHeight * k) / 2,
           platform::kScreenWidth * k, platform::kScreenHeight * k};
  } else {
    // The largest 4:3 rectangle in the window.
    int w = outW, h = outW * 3 / 4;
    if (h > outH) {
      h = outH;
      w = outH * 4 / 3;
    }
    dst = {(outW - w) / 2, (outH - h) / 2, w, h};
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (options_.integerScale) {
    SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
  } else {
    // Sharp bilinear: a whole-number nearest upscale, then a smooth fit of at most one pixel.
    int kx = std::max(1, dst.w / platform::kScreenWidth);
    int ky = std::max(1, dst.h / platform::kScreenHeight);
    int sw = platform::kScreenWidth * kx, sh = platform::kScreenHeight * ky;
    if (sw != sharpW_ || sh != sharpH_) {
      if (sharp_) SDL_DestroyTexture(sharp_);
      sharp_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
      sharpW_ = sw;
      sharpH_ = sh;
    }
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &dst);
    } else {
      SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
    }
  }
  SDL_RenderPresent(renderer_);
}

void DesktopHost::FeedSound(Machine& machine) {
  if (!audio_) return;
  if (!soundPrimed_) {
    // A little silence ahead, so that the device never runs dry between two feeds.
    samples_.assign(static_cast<std::size_t>(sound_.sampleRate() * kSoundLead / platform::kSecond),
                    0);
    SDL_QueueAudio(audio_, samples_.data(),
                   static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
    soundPrimed_ = true;
  }
  if (machine.Now() <= sound_.renderedUntil()) return;
  samples_.clear();
  sound_.Render(machine.speaker().timeline(), machine.Now(), samples_);
  if (!outputsTrimSound_) machine.speaker().DiscardBefore(sound_.renderedUntil());
  if (!samples_.empty()) {
    SDL_QueueAudio(audio_, samples_.data(),
                   static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
  }
}

void DesktopHost::Finish(Machine& machine) {
  FeedSound(machine);
  if (audio_) {
    // Let the last tones play out (the exit animation ends with one).
    for (int i = 0; i < 50 && SDL_GetQueuedAudioSize(audio_) > 0; ++i) SDL_Delay(10);
  }
  CloseWindow();
}

void DesktopHost::ShowError(const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Rotorflug", text.c_str(), window_);
}

void DesktopHost::OnConsoleOutput(std::string_view cp437) {
  console_ << decoder_.Feed(cp437);
  console_.flush();
}

void DesktopHost::OnTrace(std::string_view line) {
  if (outputs_) outputs_->OnTrace(line);
}

}  // namespace desktop
