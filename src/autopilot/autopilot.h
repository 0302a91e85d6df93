// The autopilot plays Rotorflug by itself, through the same input path as a
// player: it presses a joystick button at the start-up prompt, sweeps the
// stick and presses fire at the centre to calibrate it, flies every level by
// steering and firing with the emulated joystick, types a name into the
// high-score table and chooses EXIT at the end.
//
// It watches the game through its trace (the "screen" and "frame" lines) and
// the global LevelMap, plans each level ahead on the game's own rules
// (planner.h) and turns the steering values it wants into stick positions
// through the joystick calibration.
//
// Hooking it into a host: create it for the machine the game runs on, before
// the game starts, and pass it what the host receives:
//
//   void MyHost::OnTrace(std::string_view line) { autopilot.OnTrace(line); ... }
//   platform::Nanos MyHost::Idle(platform::Machine& m, platform::Nanos until) {
//     until = autopilot.Idle(until);
//     ... (a real-time host then waits until `until` as before)
//   }
//
// The joystick must be plugged in (MachineConfig::joystick). Nothing else of
// the host changes; its own input may go on, but it would fight the autopilot.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/planner.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace platform {
class Machine;
}

namespace autopilot {

// What one level flown by the autopilot came to.
struct LevelReport {
  int level = 0;
  bool completed = false;
  bool crashed = false;
  bool planFound = false;  // a way to the end was found at the first frame
  int frames = 0;
  int stuckAtRow = 0;        // without a way to the end: the highest map row within reach
  int narrowestPassage = 0;  // pixels: the tightest passage flown through
  int leastRoom = 0;         // pixels: the least room left to either side of the helicopter
  int targetsRequired = 0;   // targets that stood in the way and had to be shot away
  int targetsDestroyed = 0;
  int shots = 0;
  int replans = 0;      // times the game did something the plan had not foreseen
  int steerMisses = 0;  // frames whose steering value was not the one asked for
};

class Autopilot {
 public:
  explicit Autopilot(platform::Machine& machine, std::string name = "Autopilot");

  // Every trace line of the game (a JSON object without line end).
  void OnTrace(std::string_view line);
  // The machine is about to skip ahead to `until` while the game waits
  // without change (Host::Idle): the autopilot presses what it has to press
  // on the screen shown and answers the time to go on at (up to `until`).
  platform::Nanos Idle(platform::Nanos until);

  const std::vector<LevelReport>& levels() const { return levels_; }

 private:
  enum class Screen { kNone, kStartUp, kTitle, kLevel, kResult, kHighScore, kMenu, kExit };

  void OnScreen(std::string_view name, int level);
  void OnFrame(std::string_view line);
  void After(platform::Nanos delay, const platform::InputEvent& e);
  void Queue(platform::InputEvent e, platform::Nanos t);
  void SetButton(bool down, platform::Nanos t);
  void SetSteer(int steer, platform::Nanos t);
  void TypeNameIfEntered(platform::Nanos t);
  void FinishLevel();

  platform::Machine& machine_;
  std::string name_;
  Screen screen_ = Screen::kNone;
  platform::Nanos screenStart_ = 0;
  platform::Nanos nextPulse_ = 0;
  bool nameChecked_ = false;

  bool buttonDown_ = false;
  double axis_ = 0.0;

  // The level in flight.
  Planner planner_;
  bool planned_ = false;
  int lastScroll_ = 0;
  int expectedX_ = 0;
  int askedSteer_ = kNeutralSteer;
  bool askedFire_ = false;
  MapCells levelStart_;
  std::set<int> required_;  // cells of the targets that had to go
  std::vector<LevelReport> levels_;
};

// The stick position that makes the game read steering value `steer`
// (0..70) with the joystick calibration it holds now.
double AxisForSteer(int steer);

}  // namespace autopilot
