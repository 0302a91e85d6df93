#include "real_time_host.h"

#include <algorithm>

namespace hosts {

using platform::InputEvent;
using platform::Machine;
using platform::Nanos;

RealTimeHost::RealTimeHost(PixelOrder order, const RealTimeOptions& options)
    : options_(options),
      monitor_(order),
      mixer_(options.joystick, [this](const InputEvent& e) { gate_.Offer(e); }),
      gate_([this](const InputEvent& e) { Deliver(e); }) {}

Nanos RealTimeHost::Real() {
  Nanos now = RealNow();
  if (!clockStarted_) {
    clockStarted_ = true;
    origin_ = now;
  }
  return now - origin_ - baseShift_;
}

void RealTimeHost::Deliver(const InputEvent& event) {
  if (!pumpMachine_) return;  // input only ever reaches the PC while events are taken
  pumpMachine_->QueueInput(event);
  queued_ = true;
}

bool RealTimeHost::Pump(Machine& machine, Nanos at, int latchedStart) {
  pumpMachine_ = &machine;
  pumpAt_ = at;
  queued_ = false;
  PumpEvents();
  if (stopped() && !quit_) Pause(machine, latchedStart);
  gate_.Feed(machine, at);
  pumpMachine_ = nullptr;
  return queued_;
}

void RealTimeHost::WhileBlocked(Machine& machine) {
  pumpMachine_ = &machine;
  pumpAt_ = machine.Now();
  PumpEvents();
  pumpMachine_ = nullptr;
  if (quit_) machine.RequestQuit();
  // The card goes on showing video memory: what the program drew before it
  // waited is on the screen, and a window uncovered meanwhile is drawn again.
  ShowPicture(machine, machine.vga().startAddress());
}

void RealTimeHost::SetAway(bool away) {
  // Keys let go elsewhere never come back up here.
  if (away && !away_) mixer_.ReleaseKeys(pumpAt_);
  away_ = away;
}

void RealTimeHost::SetHeld(bool held) {
  if (held && !held_) mixer_.ReleaseKeys(pumpAt_);
  held_ = held;
}

void RealTimeHost::RequestQuit() {
  quit_ = true;
  if (pumpMachine_) pumpMachine_->RequestQuit();
}

// The PC stops where it is: no virtual time passes, so the speaker falls
// silent once what it was given has played, and the picture stays. The real
// time spent away is never seen by the machine.
void RealTimeHost::Pause(Machine& machine, int latchedStart) {
  machine.Trace("\"event\":\"pause\"");
  Nanos from = RealNow();
  // What the card shows at this moment stays on the screen.
  if (latchedStart >= 0) ShowPicture(machine, static_cast<std::uint16_t>(latchedStart));
  while (stopped() && !quit_) {
    if (redraw_) RedrawShown();
    Sleep(kIdleSlice);
    PumpEvents();
  }
  baseShift_ += RealNow() - from;
  machine.Trace("\"event\":\"resume\"");
}

void RealTimeHost::HoldTo(Machine& machine, Nanos time) {
  if (time <= caughtUp_) return;  // retraces passed in a wait that real time has seen through
  Nanos real = Real();
  if (real - time > kMaxLag) {
    baseShift_ += real - time;
    return;
  }
  while (time - real >= SleepGranularity() && !quit_) {
    Sleep(time - real);
    Pump(machine, time, machine.LatchedStartAddress());
    real = Real();
  }
}

void RealTimeHost::OnRetrace(Machine& machine, Nanos time) {
  BeforeRetrace(machine, time);
  HoldTo(machine, time);
  // Retraces inside a wait that has already ended take no input: the machine
  // goes on to the wait's end before the program looks again, and input given
  // at one of them would reach the program at another moment than in a replay.
  if (time > caughtUp_) Pump(machine, time, machine.LatchedStartAddress());
  FeedSound(machine);
  Breathe();
  // Every new picture goes out; a synchronised present returns at the
  // display's next refresh. One that finds the machine a refresh behind (a
  // fade at 70 Hz on a 60 Hz display, catching up after a wait) is left out.
  if (Real() - time < RefreshPeriod()) ShowPicture(machine, machine.LatchedStartAddress());
}

Nanos RealTimeHost::Idle(Machine& machine, Nanos until) {
  bool looked = false;
  for (;;) {
    FeedSound(machine);
    Nanos real = Real();
    if (real - until > kMaxLag) {
      baseShift_ += real - until;
      real = until;
    }
    Nanos at = std::clamp(real, machine.Now() + 1, until);
    // The monitor goes on showing video memory. Nothing changes it while the
    // program waits, so the first retrace of the wait shows what the program
    // drew before it, with the start address that retrace latches; until
    // then the picture of the retrace before stays, as on the card.
    Nanos latch = machine.NextRetraceTime();
    int latched = at >= latch ? machine.vga().startAddress() : -1;
    if (Pump(machine, at, latched) || quit_) return caughtUp_ = at;
    real = std::min(Real(), until);
    if (until - real < SleepGranularity() || MayRunAhead(machine, until - real, until >= latch)) {
      Breathe();
      return caughtUp_ = until;
    }
    Nanos shownAt = std::max(real, machine.Now());
    if (shownAt >= latch && (!looked || redraw_)) {
      ShowPicture(machine, machine.vga().startAddress());
      looked = true;
    } else if (redraw_) {
      RedrawShown();
    }
    Nanos wait = std::min(until - real, IdleSlice());
    if (latch > shownAt) wait = std::min(wait, latch - real);  // the PC may be ahead of real time
    Sleep(wait);
  }
}

bool RealTimeHost::MayRunAhead(const Machine& machine, Nanos lead, bool showsRetrace) {
  if (lead > RunAhead() || redraw_ || unshown_) return false;
  if (!showsRetrace || !machine.vga().graphics()) return true;
  // The wait's retraces show video memory as it is now.
  if (!monitor_.Update(machine.vga(), machine.vga().startAddress())) return true;
  unshown_ = true;  // the wait sleeps to the retrace and shows it then
  return false;
}

void RealTimeHost::ShowPicture(const Machine& machine, std::uint16_t start) {
  if (!machine.vga().graphics()) return;
  bool changed = monitor_.Update(machine.vga(), start) || unshown_;
  unshown_ = false;
  shownStart_ = start;
  if (!changed && !redraw_) return;
  redraw_ = false;
  screenFresh_ = false;
  Present(monitor_, changed);
}

void RealTimeHost::RedrawShown() {
  redraw_ = false;
  Present(monitor_, screenFresh_);  // a new screen gets the picture whole
  screenFresh_ = false;
}

void RealTimeHost::ShowLatchedPicture(const Machine& machine) {
  ShowPicture(machine, machine.LatchedStartAddress());
}

}  // namespace hosts
