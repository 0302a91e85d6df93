// Between the player's devices and the PC: what a person does reaches the
// program whole, however the events arrive. The game's ReadKey empties the
// whole BIOS buffer, and the game polls its buttons by state; a burst of keys
// in one moment (fast typing, a phone's whole word, pasted text) or a click
// whose press and release come together (a touchpad's tap, synthetic input,
// a remote desktop, a host that was busy) would lose all but the first key and
// every such click. So:
//
// - typed keys go to the PC one at a time: the next once the program has
//   taken the one before (the buffer is empty again) and a few milliseconds
//   have passed, as keys from a person's hands come; as many wait as a real
//   keyboard's buffer keeps;
// - every change of a button or of the stick stays for the PC until the
//   program has looked at that device with it (or the program is plainly not
//   looking), and for at least one frame of play; the next change waits.
//
// Mouse motion goes straight through. What reaches the PC, and when, is what
// a recording writes, so a recorded game replays exactly.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>

#include "platform/input.h"
#include "platform/machine.h"

namespace hosts {

class InputGate {
 public:
  using Deliver = std::function<void(const platform::InputEvent&)>;

  // After the program has taken a key, the next comes no sooner than this.
  static constexpr platform::Nanos kKeyGap = 5 * platform::kMillisecond;
  // The keys a real keyboard's BIOS buffer keeps while nobody reads them.
  static constexpr std::size_t kKeysKept = 15;
  // One frame of play: half a BIOS tick.
  static constexpr platform::Nanos kShortestChange = platform::TickStart(1) / 2;
  // A change the program has not looked at for this long is let go: it is
  // not polling that device (text mode, the name entry), as a real PC would.
  static constexpr platform::Nanos kLongestHold = 250 * platform::kMillisecond;
  // Changes of one button waiting, at most (synthetic input can repeat fast).
  static constexpr std::size_t kChangesKept = 64;

  explicit InputGate(Deliver deliver) : deliver_(std::move(deliver)) {}

  // An event of the player's devices, to reach the PC as soon as it may.
  void Offer(const platform::InputEvent& event);
  // Hands the PC what may reach it at `at` (at or after its present moment).
  void Feed(const platform::Machine& machine, platform::Nanos at);

 private:
  // Mouse left and right, joystick buttons 1 and 2, the joystick's X.
  enum Channel : std::size_t { kMouseLeft, kMouseRight, kJoy1, kJoy2, kJoyAxis, kChannels };
  struct Held {
    std::deque<platform::InputEvent> waiting;
    bool changed = false;  // a change has been handed over, at `at`
    platform::Nanos at = 0;
  };
  static bool Seen(const platform::Machine& machine, std::size_t channel);
  void FeedKeys(const platform::Machine& machine, platform::Nanos at);
  void OfferChange(Held& held, const platform::InputEvent& event);

  Deliver deliver_;
  std::array<Held, kChannels> channels_;
  std::deque<platform::InputEvent> keys_;
  bool keyGiven_ = false;  // handed over at keyAt_, not yet taken by the program
  platform::Nanos keyAt_ = 0;
  platform::Nanos keyTakenBy_ = -kKeyGap;  // the program's time when the last key was seen taken
};

}  // namespace hosts
