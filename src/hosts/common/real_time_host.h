// The host a player sits at, whatever the window system: the emulated PC held
// to real time, the screen always on as a monitor is, the player's devices
// mixed into the PC's, and the PC stopped while the player looks away. The
// desktop and the web host are thin adapters that give it their clock, their
// sleep, their events, their screen and their speaker.
//
// Holding the clock: a retrace waits until real time has reached it; a wait of
// the program (Idle) sleeps until real time reaches its end or input comes.
// Input is handed to the PC just after its present moment, never at it, so
// that the PC meets it as it meets an event of a script and a recording of
// the game replays exactly. A machine that has fallen behind real time by more
// than kMaxLag (a busy computer, a hidden page) goes on from where it is
// instead of racing to catch up.
#pragma once

#include <cstdint>
#include <string_view>

#include "hosts/common/input_gate.h"
#include "hosts/common/input_mixer.h"
#include "hosts/common/monitor.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace hosts {

struct RealTimeOptions {
  bool pauseWhenAway = true;  // the PC stops while the window has no focus or the page is hidden
  bool joystick = true;       // something is plugged into the game port
};

class RealTimeHost : public platform::Host {
 public:
  static constexpr platform::Nanos kMaxLag = 250 * platform::kMillisecond;
  // The longest sleep of a wait: the sound is fed and the events looked at this often.
  static constexpr platform::Nanos kIdleSlice = 10 * platform::kMillisecond;

  RealTimeHost(PixelOrder order, const RealTimeOptions& options);

  void OnRetrace(platform::Machine& machine, platform::Nanos time) final;
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) final;
  // The window's events are taken while the program waits for a lock: a
  // close or a stop signal ends the wait.
  void WhileBlocked(platform::Machine& machine) final;

  bool quitRequested() const { return quit_; }

 protected:
  // The window system's part.
  // A monotonic clock (any origin).
  virtual platform::Nanos RealNow() = 0;
  // Sleeps for up to `wait`, waking early when the window system has events.
  virtual void Sleep(platform::Nanos wait) = 0;
  // The shortest sleep worth taking; a retrace or the end of a wait nearer
  // than this is not waited for.
  virtual platform::Nanos SleepGranularity() const { return 1; }
  // The longest sleep of a wait (a host whose sleep wakes for all its events
  // may take longer ones).
  virtual platform::Nanos IdleSlice() const { return kIdleSlice; }
  // How far ahead of real time the PC may go on from a wait while nothing is
  // to be seen: a wait that shows no new picture then ends without a sleep.
  // A picture that differs is shown at its moment of real time, as ever, and
  // input given meanwhile reaches the PC at most this much later than it
  // would otherwise. For a host whose every sleep costs (the page) a still
  // screen then takes a sleep every few frames instead of one at each.
  virtual platform::Nanos RunAhead() const { return 0; }
  // The time between two refreshes of the display the picture is on.
  virtual platform::Nanos RefreshPeriod() const = 0;
  // Takes the window system's events and hands them to the calls below.
  virtual void PumpEvents() = 0;
  // Puts the monitor's picture on the screen (`changed`: it differs from the
  // one shown before, else the screen only needs drawing again).
  virtual void Present(const Monitor& monitor, bool changed) = 0;
  // Plays the speaker up to the machine's present moment.
  virtual void FeedSound(platform::Machine& machine) = 0;
  // At every retrace, before the host holds the clock (screenshots, outputs).
  virtual void BeforeRetrace(platform::Machine& /*machine*/, platform::Nanos /*time*/) {}
  // At every retrace and at the end of every wait: the window system gets its turn.
  virtual void Breathe() {}

  // For PumpEvents: the player's input, reaching the PC at the moment the
  // events are taken for.
  InputMixer& input() { return mixer_; }
  platform::Nanos inputTime() const { return pumpAt_; }
  // The window or page lost or got back the player's attention (focus,
  // minimised, hidden). Keys held are let go when it is lost.
  void SetAway(bool away);
  // The player paused the game (a pause key): the PC stops as when the player
  // looks away, whatever pauseWhenAway says, until it is let go.
  void SetHeld(bool held);
  // Whether the PC stands still for the player now.
  bool stopped() const { return (away_ && options_.pauseWhenAway) || held_; }
  // The screen lost its picture (exposed, resized): it is drawn again.
  void Redraw() { redraw_ = true; }
  // A new screen (a window opened, its textures made anew): the next picture
  // goes to it whole, changed or not.
  void ScreenReplaced() {
    monitor_.Forget();
    redraw_ = true;
    screenFresh_ = true;
  }
  // The player closed the window: the program ends at once.
  void RequestQuit();
  // Shows the picture at the latest retrace now (a screenshot of the screen).
  void ShowLatchedPicture(const platform::Machine& machine);

 private:
  // Takes the events for input at `at`; true when any reached the PC. Stops
  // the PC meanwhile when the player looks away, with the picture of the
  // retrace that latched `latchedStart` on the screen (the one shown already
  // when it is -1).
  bool Pump(platform::Machine& machine, platform::Nanos at, int latchedStart);
  void Deliver(const platform::InputEvent& event);
  // Real time as the machine is to see it: from the first look, less the lag
  // skipped and the pauses.
  platform::Nanos Real();
  void Pause(platform::Machine& machine, int latchedStart);
  void HoldTo(platform::Machine& machine, platform::Nanos time);
  void ShowPicture(const platform::Machine& machine, std::uint16_t start);
  // The screen needs drawing again with the picture it had.
  void RedrawShown();
  // Whether a wait `lead` ahead of real time may end at once (see RunAhead);
  // `showsRetrace`: a retrace begins within it.
  bool MayRunAhead(const platform::Machine& machine, platform::Nanos lead, bool showsRetrace);

  RealTimeOptions options_;
  Monitor monitor_;
  InputMixer mixer_;
  InputGate gate_;
  platform::Machine* pumpMachine_ = nullptr;  // during Pump: where input goes
  platform::Nanos pumpAt_ = 0;
  bool queued_ = false;

  bool clockStarted_ = false;
  platform::Nanos origin_ = 0;
  platform::Nanos baseShift_ = 0;  // real time the machine is not to see (lag, pauses)
  platform::Nanos caughtUp_ = -1;  // the end of the latest wait real time has reached
  bool away_ = false;
  bool held_ = false;
  bool quit_ = false;
  bool redraw_ = false;
  bool screenFresh_ = true;       // the screen has never had the monitor's picture
  bool unshown_ = false;          // the monitor has a new picture the screen has not had
  std::uint16_t shownStart_ = 0;  // the start address of the picture last looked at
};

}  // namespace hosts
