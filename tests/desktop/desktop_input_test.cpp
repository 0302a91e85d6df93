// The player's devices in the window as the PC's input: which keys are PC
// keys, the keys that stand for the joystick, the mouse taken by a click,
// a gamepad plugged in and pulled out while the game runs.
#include "hosts/desktop/desktop_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace desktop {
namespace {

using platform::InputEvent;
using platform::InputKind;

struct Delivered {
  std::vector<InputEvent> events;
  hosts::InputMixer mixer{true, [this](const InputEvent& e) { events.push_back(e); }};
};

// What a PC key by name gives, as the mixer makes it.
std::vector<InputEvent> PcKey(const char* name) {
  Delivered d;
  d.mixer.Key(name, 5);
  return d.events;
}

SDL_KeyboardEvent KeyEvent(bool down, SDL_Scancode code, SDL_Keycode sym) {
  SDL_KeyboardEvent e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.keysym.scancode = code;
  e.keysym.sym = sym;
  return e;
}

SDL_TextInputEvent TextEvent(const char* text) {
  SDL_TextInputEvent e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text, text, sizeof e.text - 1);
  return e;
}

bool Same(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].character != b[i].character || a[i].scan != b[i].scan) {
      return false;
    }
  }
  return true;
}

TEST(DesktopInputTest, SpecialKeysArePcKeysByTheirMeaningLettersOnlyByTheirText) {
  struct Case {
    const char* what;
    SDL_Scancode code;
    SDL_Keycode sym;
    const char* pcKey;  // nullptr: none
  } cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "Esc"},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter"},
      {"the keypad's Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, "Enter"},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "Backspace"},
      {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, "Down"},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, "PgDn"},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, "F1"},
      {"F7", SDL_SCANCODE_F7, SDLK_F7, "F7"},
      // A German layout's Z where the US one has Y: the meaning counts.
      {"a letter", SDL_SCANCODE_Y, SDLK_z, nullptr},
      {"F8, the sound's", SDL_SCANCODE_F8, SDLK_F8, nullptr},
      {"Right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Delivered d;
    DesktopInput input(d.mixer, StandInKeys{});
    input.OnKey(KeyEvent(true, c.code, c.sym), 5);
    input.OnKey(KeyEvent(false, c.code, c.sym), 6);
    EXPECT_TRUE(Same(d.events, c.pcKey ? PcKey(c.pcKey) : std::vector<InputEvent>{}))
        << d.events.size() << " events";
  }
}

// Without a gamepad the stand-in keys are the joystick and type nothing, a
// letter among them neither; with one they are ordinary keys again.
TEST(DesktopInputTest, StandInKeysAreTheJoystickUntilAGamepadIsConnected) {
  const StandInKeys keys{SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_LCTRL, SDL_SCANCODE_UP};
  Delivered d;
  DesktopInput input(d.mixer, keys);
  input.OnKey(KeyEvent(true, SDL_SCANCODE_A, SDLK_a), 10);
  input.OnText(TextEvent("a"), 10);
  input.OnKey(KeyEvent(false, SDL_SCANCODE_A, SDLK_a), 20);
  input.OnKey(KeyEvent(true, SDL_SCANCODE_D, SDLK_d), 30);
  input.OnKey(KeyEvent(true, SDL_SCANCODE_UP, SDLK_UP), 40);
  input.OnKey(KeyEvent(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL), 50);
  // The arrow keys the player did not choose are keys.
  input.OnKey(KeyEvent(true, SDL_SCANCODE_LEFT, SDLK_LEFT), 60);
  // The text of a key that is no stand-in is typed.
  input.OnKey(KeyEvent(true, SDL_SCANCODE_B, SDLK_b), 70);
  input.OnText(TextEvent("b"), 70);

  std::vector<std::string> got;
  for (const InputEvent& e : d.events) {
    switch (e.kind) {
      case InputKind::kJoyAxis:
        got.push_back("axis " + std::to_string(static_cast<int>(e.axis)));
        break;
      case InputKind::kJoyButton:
        got.push_back("button " + std::to_string(e.button) + (e.down ? " down" : " up"));
        break;
      case InputKind::kKey:
        got.push_back("key " + std::to_string(e.scan) + " " + std::to_string(e.character));
        break;
      default:
        got.push_back("other");
    }
  }
  const InputEvent left = PcKey("Left").at(0);
  const std::vector<std::string> want = {
      "axis -1",       "axis 0",
      "axis 1",        "button 2 down",
      "button 1 down", "key " + std::to_string(left.scan) + " " + std::to_string(left.character),
      "key 48 98"};  // b
  EXPECT_EQ(got, want);

  // A gamepad connected: the chosen keys are keys (A types its letter).
  d.events.clear();
  d.mixer.SetPadConnected(true, 80);
  d.events.clear();
  input.OnKey(KeyEvent(true, SDL_SCANCODE_A, SDLK_a), 90);
  input.OnText(TextEvent("a"), 90);
  input.OnKey(KeyEvent(true, SDL_SCANCODE_UP, SDLK_UP), 100);
  ASSERT_EQ(d.events.size(), 2u);
  EXPECT_EQ(d.events[0].character, 'a');
  EXPECT_TRUE(Same({d.events[1]}, PcKey("Up")));
}

SDL_MouseButtonEvent Click(bool down, std::uint8_t button = SDL_BUTTON_LEFT) {
  SDL_MouseButtonEvent e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button = button;
  return e;
}

// The mouse moves the PC's only while the window has it; a click into the
// window takes it without clicking in the game. A sweep across the picture
// as shown is 640 mickeys, whatever its size.
TEST(DesktopInputTest, AClickTakesTheMouseAndASweepAcrossThePictureIs640Mickeys) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    Delivered d;
    DesktopInput input(d.mixer, StandInKeys{});
    SDL_MouseMotionEvent motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.xrel = 960;
    input.OnMouseMotion(motion, 960, 1);
    EXPECT_TRUE(d.events.empty()) << "the PC got the mouse of a window without it";
    input.OnMouseButton(Click(true), true, 2);
    EXPECT_TRUE(d.events.empty()) << "the click that took the mouse clicked in the game";
    EXPECT_TRUE(input.grabbed());

    input.OnMouseMotion(motion, 960, 4);
    motion.xrel = 300;
    input.OnMouseMotion(motion, 1200, 5);  // a quarter of a bigger picture
    input.OnMouseButton(Click(true, SDL_BUTTON_RIGHT), true, 6);
    ASSERT_EQ(d.events.size(), 3u);
    EXPECT_EQ(d.events[0].dx, 640);
    EXPECT_EQ(d.events[1].dx, 160);
    EXPECT_EQ(d.events[2].kind, InputKind::kMouseButton);
    EXPECT_EQ(d.events[2].button, 1);

    // Let go (the focus lost): the mouse is the desktop's again.
    input.Grab(false, true);
    input.OnMouseMotion(motion, 960, 7);
    EXPECT_EQ(d.events.size(), 3u);
    // Only an open window takes it.
    input.OnMouseButton(Click(true), false, 8);
    EXPECT_FALSE(input.grabbed());
  }
  SDL_Quit();
}

// A gamepad plugged in while the game runs becomes the joystick, the keys
// stand for it no more; pulled out, the keys do again.
TEST(DesktopInputTest, AGamepadPluggedInIsTheJoystickUntilPulledOut) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  {
    Delivered d;
    DesktopInput input(d.mixer, StandInKeys{});
    // Takes the events SDL has for the input, as the window does.
    auto pump = [&](platform::Nanos at) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) {
          input.OnGamepadDevice(e.cdevice, at);
        } else if (e.type == SDL_CONTROLLERAXISMOTION) {
          input.OnGamepadAxis(e.caxis, at);
        } else if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
          input.OnGamepadButton(e.cbutton, at);
        }
      }
    };
    pump(1);
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
      SDL_Quit();
      GTEST_SKIP() << "no virtual gamepad: " << SDL_GetError();
    }
    pump(2);
    d.events.clear();
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickUpdate();
    pump(3);
    bool right = false, button2 = false;
    for (const InputEvent& e : d.events) {
      right = right || (e.kind == InputKind::kJoyAxis && e.axis == 1.0);
      button2 = button2 || (e.kind == InputKind::kJoyButton && e.button == 2 && e.down);
    }
    EXPECT_TRUE(right) << "the pad's stick pushed right is not the joystick's";
    EXPECT_TRUE(button2) << "the pad's B is not the joystick's button 2";
    d.events.clear();
    input.OnKey(KeyEvent(true, SDL_SCANCODE_LEFT, SDLK_LEFT), 4);
    EXPECT_TRUE(Same(d.events, PcKey("Left"))) << "a stand-in key was the stick beside a gamepad";
    input.OnKey(KeyEvent(false, SDL_SCANCODE_LEFT, SDLK_LEFT), 4);

    SDL_JoystickDetachVirtual(index);
    pump(5);
    d.events.clear();
    input.OnKey(KeyEvent(true, SDL_SCANCODE_LEFT, SDLK_LEFT), 6);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].kind, InputKind::kJoyAxis);
    EXPECT_EQ(d.events[0].axis, -1.0);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace desktop
