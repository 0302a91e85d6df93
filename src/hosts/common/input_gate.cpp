#include "input_gate.h"

namespace hosts {

using platform::InputEvent;
using platform::InputKind;
using platform::Machine;
using platform::Nanos;

namespace {

// An event handed over at `at` has reached the PC once its clock has passed
// that moment with no input left waiting there.
bool Reached(const Machine& machine, Nanos at) {
  return machine.Now() > at || (machine.Now() == at && machine.NextInputTime() > at);
}

}  // namespace

bool InputGate::Seen(const Machine& machine, std::size_t channel) {
  switch (channel) {
    case kMouseLeft:
      return machine.mouse().ButtonSeen(0);
    case kMouseRight:
      return machine.mouse().ButtonSeen(1);
    case kJoy1:
      return machine.gamePort().ButtonSeen(1);
    case kJoy2:
      return machine.gamePort().ButtonSeen(2);
    default:
      return machine.gamePort().AxisSeen();
  }
}

void InputGate::Offer(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::kKey:
      if (keys_.size() + (keyGiven_ ? 1 : 0) < kKeysKept) keys_.push_back(event);
      return;
    case InputKind::kMouseMove:
      deliver_(event);
      return;
    case InputKind::kMouseButton:
      OfferChange(channels_[event.button == 0 ? kMouseLeft : kMouseRight], event);
      return;
    case InputKind::kJoyButton:
      OfferChange(channels_[event.button == 1 ? kJoy1 : kJoy2], event);
      return;
    case InputKind::kJoyAxis:
      OfferChange(channels_[kJoyAxis], event);
      return;
  }
}

void InputGate::OfferChange(Held& held, const InputEvent& event) {
  if (event.kind == InputKind::kJoyAxis && held.waiting.size() >= 2) {
    // Behind the next place of the stick, only where it is now matters (a
    // gamepad's stick sends many).
    held.waiting.back().axis = event.axis;
    return;
  }
  if (held.waiting.size() >= kChangesKept) {
    // A press and its release that cannot both be kept cancel out; a repeat
    // of the state last kept changes nothing.
    if (held.waiting.back().down != event.down) held.waiting.pop_back();
    return;
  }
  held.waiting.push_back(event);
}

void InputGate::Feed(const Machine& machine, Nanos at) {
  for (std::size_t c = 0; c < kChannels; ++c) {
    Held& held = channels_[c];
    if (held.waiting.empty()) continue;
    if (held.changed) {
      if (!Reached(machine, held.at)) continue;
      const Nanos shown = at - held.at;
      if (shown < kShortestChange) continue;
      if (!Seen(machine, c) && shown < kLongestHold) continue;
    }
    InputEvent e = held.waiting.front();
    held.waiting.pop_front();
    e.time = at;
    held.changed = true;
    held.at = at;
    deliver_(e);
  }
  FeedKeys(machine, at);
}

void InputGate::FeedKeys(const Machine& machine, Nanos at) {
  if (keyGiven_) {
    if (!Reached(machine, keyAt_) || !machine.bios().Empty()) return;
    keyGiven_ = false;
    keyTakenBy_ = machine.Now();
  }
  if (keys_.empty() || at < keyTakenBy_ + kKeyGap) return;
  // A key of a script may still wait in the buffer: the player's comes after it.
  if (!machine.bios().Empty()) return;
  InputEvent e = keys_.front();
  keys_.pop_front();
  e.time = at;
  keyGiven_ = true;
  keyAt_ = at;
  deliver_(e);
}

}  // namespace hosts
