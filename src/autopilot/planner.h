// Plans a level from the frame just played to its end: which sideways steps
// keep the helicopter clear of every tile through the end and the fly-out,
// and which targets it has to shoot away, from where and when. The plan is
// made on the game's own rules (flight_model.h); the autopilot follows it and
// plans again whenever the game does something the plan did not foresee.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "flight_model.h"
#include "position_bits.h"

namespace autopilot {

// The state after a frame of play, as the game left it.
struct FlightStart {
  int scrollPos = 0;
  int xTenths = kStartTenths;
  bool buttonDown = false;  // the fire button as that frame saw it
  MapCells map;
  std::vector<ShotInFlight> shots;
};

// The distance from each position t of `from`..`to` to the nearest position
// outside `b` (0 when t itself is outside), capped at kCap: the room the
// helicopter has there. All of them from one pass over the runs of set bits
// around the window, instead of a walk outwards from every position.
class Clearances {
 public:
  static constexpr int kCap = 150;  // tenths: beyond this a wider berth is not worth a move
  static constexpr int kMaxWidth = 2 * kMaxDelta + 1;

  // `to` - `from` < kMaxWidth.
  Clearances(const PositionBits& b, int from, int to);
  int operator()(int t) const { return values_[static_cast<std::size_t>(t - from_)]; }

 private:
  int from_;
  std::array<std::int16_t, kMaxWidth> values_{};
};

struct FrameInput {
  int steer = kNeutralSteer;
  bool fire = false;
};

class Planner {
 public:
  // Plans from `start`; false when no way to the end was found (the plan then
  // still steers, as far as the level allows).
  bool Plan(const FlightStart& start);

  // The input for the frame after `scrollPos`, the helicopter being at `xTenths`.
  FrameInput Choose(int scrollPos, int xTenths) const;

  // When no way was found: the last scroll position the helicopter can reach
  // at all from the start, with the targets the plan shoots away.
  int ReachableUntil() const;

  // The map the plan expects the frame at `scrollPos` to leave behind.
  const MapCells& ExpectedMap(int scrollPos);

  // Targets the plan has to shoot away (each counted once), shots it fires.
  const std::set<int>& requiredCells() const { return required_; }
  int plannedShots() const { return static_cast<int>(fires_.size()); }

 private:
  using Bits = PositionBits;

  struct Change {
    int frame;  // the frame whose shot tests made it
    int cell;
    std::uint8_t value;
  };

  // A step of the hopeful way: the position reached (-1: none), the step
  // taken, and whether the way is clear there with the targets still standing.
  struct Step {
    int to = -1;
    int d = 0;
    bool real = false;
  };
  // Where the hopeful way first touches a target.
  struct Touch {
    int frame = -1;  // frames after the start; -1: nowhere
    int at = 0;      // the helicopter's position, in tenths
    int w = kLevelHalfWidth;
  };
  struct Target {
    int cell = -1;  // index into MapCells::cells; -1: none
    int hits = 0;   // shots that break it
  };

  // The clear positions of every frame and the way back through them, kept
  // through the rounds of one plan: a round changes only some frames of it.
  struct Way {
    std::vector<Bits> clear4, clear3;  // by frame (index 0: start + 1)
    std::vector<Bits> viable;          // by frame (index 0: start)
    bool fresh = true;                 // holds nothing of this plan yet
    int lowest = 0, highest = -1;      // the frames changed since the way back was found
    // The first step of the hopeful flight whose sets or way back changed since it was flown.
    int setsChangedFrom = 0, viableChangedFrom = 0;
  };
  static constexpr int kUnchanged = 1 << 30;

  int Index(int s) const { return s - start_.scrollPos; }
  void SimulateShots();
  // The clear positions of every frame, with the map as the shots leave it,
  // or (`optimistic`) with every target gone; notes the frames that change.
  void BuildSafeSets(bool optimistic, Way& way);
  // The clear positions at scroll position `s`: they depend only on the
  // nose and side rows, and are kept for the cells those rows held.
  struct RowPairSets {
    bool known = false;
    std::array<std::uint8_t, 2 * kMapColumns> cells{};  // the nose row's, then the side row's
    Bits clear4, clear3;
  };
  const RowPairSets& ClearSets(const MapCells& map, int s);
  // The positions of every frame from which the end can be reached, walked
  // again only where the changed frames make a difference.
  bool Backward(Way& way) const;
  // Backward on the hopeful sets as they are with the shots from `column` at
  // `frames` added: only the frames up to the last of them are walked again,
  // and only until the way back meets the hopeful one.
  bool HopefulWithShots(const std::vector<int>& frames, int column) const;
  // Finds the first target the way to the end meets, and plans the shots
  // that break it; false when there is none or it cannot be shot away.
  bool ResolveFirstConflict();
  // The step from `x` onto `next` (the hopeful way at the next frame) with
  // the most room, clear of the targets where one can be.
  Step HopefulStep(int x, const Bits& next, const Bits& hopeful4, const Bits& hopeful3,
                   const Bits& real4, const Bits& real3) const;
  // Flies the hopeful way (hopeful_.viable on the sets without targets) up to
  // the first target touched, through the fly-out; false when it cannot be flown.
  bool FirstTouch(Touch& touch);
  // The target the helicopter touches at scroll position `s`.
  Target TouchedTarget(const Touch& touch, int s) const;
  // Fires at the target from under it, as late as the shots still arrive
  // before `s` and the way allows; false when no firing frame does.
  bool FireAt(const Target& target, int s);
  bool ShotsDestroy(int cell, int before) const;

  FlightStart start_;
  int completeAt_ = 0;        // the first scroll position past the level's length
  std::map<int, int> fires_;  // frame -> column fired from
  std::vector<Change> changes_;
  Way real_;                          // with the targets as the shots leave them
  Way hopeful_;                       // with every target gone
  std::vector<RowPairSets> rowSets_;  // by nose row, and side row one below or not
  std::vector<int> touchPath_;        // the hopeful flight: the position before each frame's step
  std::set<int> required_;            // cells (index into MapCells::cells)

  MapCells expected_;
  int expectedFrame_ = -1;
  std::size_t expectedChange_ = 0;
};

}  // namespace autopilot
