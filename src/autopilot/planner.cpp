#include "planner.h"

#include <algorithm>
#include <optional>
#include <set>

namespace autopilot {

namespace {

using Bits = PositionBits;

constexpr int kTenthsPerCell = 10 * kCellSize;
constexpr int kMaxIterations = 60;      // targets resolved one at a time
constexpr int kFireSearchFrames = 320;  // how far back a shot may be fired for a target
constexpr int kFeasibilityChecks = 48;  // firing frames tried per target
constexpr int kLookAhead = 8;           // frames: the berth is also judged this far ahead
constexpr int kRingReach = kMaxDelta - kLevelDelta - 1;  // a tilted step: 16 + 0..19 tenths

Bits Range(int from, int to) {
  return Bits::Range(from, to);
}

// The positions over map column `column`, from which a shot leaves.
Bits ShotBand(int column) {
  return Range(kTenthsPerCell * (column - 1), kTenthsPerCell * column - 1);
}

const Bits& ValidPositions() {
  static const Bits valid = Range(kMinTenths, kMaxTenths);
  return valid;
}

// The positions 16 to 35 tenths away from a position of `b` (which lies on
// the field between its limits): the steps that show the tilted picture.
Bits Ring(const Bits& b) {
  const Bits near = b.SpreadUp(kRingReach);  // 0..19 above
  return (near << (kLevelDelta + 1)) | (near >> kMaxDelta);
}

// One frame back: the positions from which some step reaches `next` (a
// position viable at the next frame) with the picture it then shows clear of
// the tiles (`clear4`, `clear3` for the level and the tilted picture).
Bits StepBack(const Bits& next, const Bits& clear4, const Bits& clear3) {
  const Bits tilted = next & clear3;
  Bits b = (next & clear4).Dilated(kLevelDelta) | Ring(tilted);
  // At the edges a steep step is cut short: it ends at the limit, still tilted.
  if (tilted.test(kMinTenths)) b.SetRange(kMinTenths, kMinTenths + kLevelDelta);
  if (tilted.test(kMaxTenths)) b.SetRange(kMaxTenths - kLevelDelta, kMaxTenths);
  return b &= ValidPositions();
}

// Takes away the positions of the pixels x whose probe at x + `reach` meets the cell of `column`.
void ClearBlocked(Bits& b, int column, int reach) {
  const int left = kCellSize * (column - 1) - reach, right = kCellSize * column - 1 - reach;
  b.ClearRange(10 * left, 10 * right + 9);
}

// The positions at which the helicopter touches nothing: every position of
// the field but those of the pixels whose probes meet a tile.
Bits ClearPositions(const MapCells& map, int s, int w) {
  Bits b = ValidPositions();
  const int nose = NoseRow(s), side = SideRow(s);
  for (int column = 1; column <= kMapColumns; ++column) {
    if (map.At(nose, column) != kEmpty) ClearBlocked(b, column, 0);
    if (map.At(side, column) != kEmpty) {
      ClearBlocked(b, column, -w);
      ClearBlocked(b, column, w);
    }
  }
  return b;
}

int Clamp(int t) {
  return std::clamp(t, kMinTenths, kMaxTenths);
}

}  // namespace

Clearances::Clearances(const Bits& b, int from, int to) : from_(from) {
  // The room at t: the nearer of the clear positions next below and above
  // it, which the word scans find at once however far they lie.
  std::array<int, kMaxWidth> below{};  // the clear position next below t (-1: none)
  int clear = b.LastClearBelow(from);
  for (int t = from; t <= to; ++t) {
    below[static_cast<std::size_t>(t - from)] = clear;
    if (!b.test(t)) clear = t;
  }
  clear = b.FirstClearAbove(to);  // the clear position next above t (kSize: none)
  for (int t = to; t >= from; --t) {
    const std::size_t k = static_cast<std::size_t>(t - from);
    values_[k] =
        static_cast<std::int16_t>(b.test(t) ? std::min({kCap, t - below[k], clear - t}) : 0);
    if (!b.test(t)) clear = t;
  }
}

bool Planner::Plan(const FlightStart& start) {
  start_ = start;
  completeAt_ = LevelThreshold(start.map) + 1;
  fires_.clear();
  required_.clear();
  expectedFrame_ = -1;
  real_.fresh = true;
  hopeful_.fresh = true;
  touchPath_.clear();
  if (start.scrollPos >= completeAt_) {
    // Deciding frame passed: the game holds the stick at neutral now.
    real_.viable.clear();
    return true;
  }
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    SimulateShots();
    BuildSafeSets(false, real_);
    if (Backward(real_)) {
      return true;
    }
    if (!ResolveFirstConflict()) break;
  }
  SimulateShots();
  BuildSafeSets(false, real_);
  Backward(real_);
  return false;
}

void Planner::SimulateShots() {
  changes_.clear();
  MapCells map = start_.map;
  std::array<int, kShotSlots> x{}, y{};
  y.fill(kShotStopped);
  for (const ShotInFlight& shot : start_.shots) {
    if (shot.slot < 1 || shot.slot > kShotSlots) continue;
    x[shot.slot - 1] = shot.x;
    y[shot.slot - 1] = shot.y;
  }
  int last = completeAt_ + kFlyOutFrames;
  std::vector<int> changed;
  auto fire = fires_.begin();
  for (int s = start_.scrollPos + 1; s <= last; ++s) {
    while (fire != fires_.end() && fire->first < s) ++fire;
    if (fire != fires_.end() && fire->first == s) {
      for (int k = 0; k < kShotSlots; ++k) {
        if (y[k] > kShotStart) {
          y[k] = kShotStart;
          x[k] = kCellSize * (fire->second - 1) + kCellSize / 2;
          break;
        }
      }
    } else if (std::all_of(y.begin(), y.end(), [](int h) { return h >= kShotFree; })) {
      // No shot in flight: nothing changes until the next one is fired.
      if (fire == fires_.end()) break;
      s = fire->first - 1;
      continue;
    }
    changed.clear();
    StepShots(x, y, s, map, &changed, nullptr);
    for (int cell : changed) changes_.push_back({s, cell, map.cells[cell]});
  }
}

const Planner::RowPairSets& Planner::ClearSets(const MapCells& map, int s) {
  const int nose = NoseRow(s), side = SideRow(s);
  std::array<std::uint8_t, 2 * kMapColumns> cells{};
  for (int column = 1; column <= kMapColumns; ++column) {
    cells[static_cast<std::size_t>(column - 1)] = map.At(nose, column);
    cells[static_cast<std::size_t>(kMapColumns + column - 1)] = map.At(side, column);
  }
  // The side row is the nose row or the one below it.
  const auto slot = static_cast<std::size_t>(2 * nose + (nose - side));
  if (slot >= rowSets_.size()) rowSets_.resize(slot + 1);
  RowPairSets& sets = rowSets_[slot];
  if (!sets.known || sets.cells != cells) {
    sets.cells = cells;
    sets.clear4 = ClearPositions(map, s, kLevelHalfWidth);
    sets.clear3 = ClearPositions(map, s, kTiltedHalfWidth);
    sets.known = true;
  }
  return sets;
}

void Planner::BuildSafeSets(bool optimistic, Way& way) {
  int last = completeAt_ + kFlyOutFrames;
  int frames = last - start_.scrollPos;
  if (way.fresh) {
    way.clear4.resize(static_cast<std::size_t>(frames));
    way.clear3.resize(static_cast<std::size_t>(frames));
    way.lowest = way.setsChangedFrom = way.viableChangedFrom = 0;
    way.highest = frames - 1;
    way.fresh = false;
  }
  MapCells map = start_.map;
  if (optimistic) {
    for (std::uint8_t& c : map.cells)
      if (c == kIntactTarget || c == kDamagedTarget) c = kEmpty;
  }
  std::size_t applied = 0;
  int cachedNose = -1, cachedSide = -1;
  std::size_t cachedApplied = 0;
  Bits b4, b3;
  auto fire = fires_.begin();
  for (int s = start_.scrollPos + 1; s <= last; ++s) {
    // The helicopter meets the map as the shots of the frames before left it.
    while (applied < changes_.size() && changes_[applied].frame < s) {
      if (!optimistic) map.cells[changes_[applied].cell] = changes_[applied].value;
      ++applied;
    }
    if (optimistic) cachedApplied = applied;  // without targets no shot changes the map
    int nose = NoseRow(s), side = SideRow(s);
    if (nose != cachedNose || side != cachedSide || applied != cachedApplied) {
      const RowPairSets& sets = ClearSets(map, s);
      b4 = sets.clear4;
      b3 = sets.clear3;
      cachedNose = nose;
      cachedSide = side;
      cachedApplied = applied;
    }
    Bits c4 = b4, c3 = b3;
    while (fire != fires_.end() && fire->first < s) ++fire;
    if (fire != fires_.end() && fire->first == s) {
      // A shot leaves from the helicopter's column.
      const Bits band = ShotBand(fire->second);
      c4 &= band;
      c3 &= band;
    }
    const int k = Index(s) - 1;
    Bits& old4 = way.clear4[static_cast<std::size_t>(k)];
    Bits& old3 = way.clear3[static_cast<std::size_t>(k)];
    if (c4 == old4 && c3 == old3) continue;
    old4 = c4;
    old3 = c3;
    way.lowest = std::min(way.lowest, k);
    way.highest = std::max(way.highest, k);
    way.setsChangedFrom = std::min(way.setsChangedFrom, k);
  }
}

bool Planner::Backward(Way& way) const {
  int complete = Index(completeAt_);
  way.viable.resize(static_cast<std::size_t>(complete + 1));
  int top = way.highest;
  if (top >= complete) {
    // The fly-out: thirty frames at a standstill with the level picture.
    Bits end = ValidPositions();
    for (int k = complete; k < complete + kFlyOutFrames; ++k) end &= way.clear4[k];
    if (end != way.viable[complete]) {
      way.viable[complete] = end;
      way.viableChangedFrom = std::min(way.viableChangedFrom, complete - 1);
    }
    top = complete - 1;
  }
  // After the last changed frame the way back is as it was; before the
  // first, once it meets the old one again it stays on it.
  for (int k = top; k >= 0; --k) {
    const Bits b = StepBack(way.viable[k + 1], way.clear4[k], way.clear3[k]);
    if (b == way.viable[k]) {
      if (k <= way.lowest) break;
      continue;
    }
    way.viable[k] = b;
    way.viableChangedFrom = std::min(way.viableChangedFrom, std::max(k - 1, 0));
  }
  way.lowest = static_cast<int>(way.clear4.size());
  way.highest = -1;
  return way.viable[0].test(Clamp(start_.xTenths));
}

bool Planner::ShotsDestroy(int cell, int before) const {
  for (const Change& c : changes_)
    if (c.cell == cell && c.value == 0 && c.frame < before) return true;
  return false;
}

bool Planner::ResolveFirstConflict() {
  BuildSafeSets(true, hopeful_);
  if (!Backward(hopeful_)) return false;  // not even with every target gone
  Touch touch;
  if (!FirstTouch(touch)) return false;
  if (touch.frame < 0) return false;

  const int s = start_.scrollPos + touch.frame;
  const Target target = TouchedTarget(touch, s);
  if (target.cell < 0) return false;
  return FireAt(target, s);
}

Planner::Step Planner::HopefulStep(int x, const Bits& next, const Bits& hopeful4,
                                   const Bits& hopeful3, const Bits& real4,
                                   const Bits& real3) const {
  const Clearances room(next & hopeful4, Clamp(x - kMaxDelta), Clamp(x + kMaxDelta));
  Step best;
  int bestScore = -1;
  for (int d = -kMaxDelta; d <= kMaxDelta; ++d) {
    int y = Clamp(x + d);
    int w = HalfWidth(d);
    const Bits& clear = w == kLevelHalfWidth ? hopeful4 : hopeful3;
    if (!next.test(y) || !clear.test(y)) continue;
    bool real = (w == kLevelHalfWidth ? real4 : real3).test(y);
    int score = room(y) * 100 - std::abs(d);
    if (best.to < 0 || (real && !best.real) || (real == best.real && score > bestScore)) {
      best = {y, d, real};
      bestScore = score;
    }
  }
  return best;
}

bool Planner::FirstTouch(Touch& touch) {
  // Fly the hopeful way, keeping clear of targets where it can, up to the first target touched.
  // Up to the first frame whose sets or hopeful way changed since the last
  // flight, this one is the same: it goes on from there.
  int k = std::min({real_.setsChangedFrom, hopeful_.setsChangedFrom, hopeful_.viableChangedFrom,
                    static_cast<int>(touchPath_.size()) - 1});
  k = std::max(k, 0);
  int x = touchPath_.empty() ? Clamp(start_.xTenths) : touchPath_[static_cast<std::size_t>(k)];
  touchPath_.resize(static_cast<std::size_t>(k));
  for (Way* way : {&real_, &hopeful_}) way->setsChangedFrom = way->viableChangedFrom = kUnchanged;
  int complete = Index(completeAt_);
  for (; k < complete && touch.frame < 0; ++k) {
    touchPath_.push_back(x);
    const Step step = HopefulStep(x, hopeful_.viable[k + 1], hopeful_.clear4[k], hopeful_.clear3[k],
                                  real_.clear4[k], real_.clear3[k]);
    if (step.to < 0) return false;
    if (!step.real) touch = {k + 1, step.to, HalfWidth(step.d)};
    x = step.to;
  }
  if (touch.frame < 0) {
    // The fly-out: the helicopter stands still; its column must be cleared.
    for (int f = complete; f < complete + kFlyOutFrames; ++f) {
      if (!real_.clear4[f].test(x)) {
        touch = {f + 1, x, kLevelHalfWidth};
        break;
      }
    }
  }
  return true;
}

Planner::Target Planner::TouchedTarget(const Touch& touch, int s) const {
  // The map as it will be by then.
  MapCells map = start_.map;
  for (const Change& c : changes_)
    if (c.frame < s) map.cells[c.cell] = c.value;
  int px = touch.at / 10;
  int nose = NoseRow(s), side = SideRow(s);
  Target target;
  for (auto [row, column] :
       {std::pair{nose, CellColumn(px)}, std::pair{side, CellColumn(px - touch.w)},
        std::pair{side, CellColumn(px + touch.w)}}) {
    std::uint8_t code = map.At(row, column);
    if (target.cell < 0 && (code == kIntactTarget || code == kDamagedTarget)) {
      target.cell = (row - 1) * kMapColumns + (column - 1);
    }
  }
  if (target.cell >= 0) target.hits = map.cells[target.cell] == kIntactTarget ? 2 : 1;
  return target;
}

bool Planner::FireAt(const Target& target, int s) {
  // Fire from under it, as late as the shots still arrive and the way allows.
  int column = target.cell % kMapColumns + 1;
  int earliest = start_.scrollPos + (start_.buttonDown ? 2 : 1);
  auto freeFrame = [&](int g) {
    if (g < earliest) return false;
    auto near = fires_.lower_bound(g - 1);
    return near == fires_.end() || near->first > g + 1;
  };
  std::map<int, int> kept = fires_;
  int checks = 0;
  for (int g = s - 1; g >= std::max(earliest, s - kFireSearchFrames); --g) {
    std::vector<int> frames = {g};
    if (target.hits == 2) frames.push_back(g + 2);
    if (frames.back() >= s) continue;
    bool free = true;
    for (int f : frames) free = free && freeFrame(f);
    if (!free) continue;
    fires_ = kept;
    for (int f : frames) fires_[f] = column;
    SimulateShots();
    if (!ShotsDestroy(target.cell, s)) continue;
    if (++checks > kFeasibilityChecks) break;
    if (HopefulWithShots(frames, column)) {
      required_.insert(target.cell);
      return true;
    }
  }
  fires_ = kept;
  SimulateShots();
  return false;
}

bool Planner::HopefulWithShots(const std::vector<int>& frames, int column) const {
  const Bits band = ShotBand(column);
  const int complete = Index(completeAt_);
  int lowest = complete, highest = -1;  // the clear sets the shots narrow
  for (int f : frames) {
    lowest = std::min(lowest, Index(f) - 1);
    highest = std::max(highest, Index(f) - 1);
  }
  auto narrowed = [&](int k) {
    return std::find(frames.begin(), frames.end(), start_.scrollPos + 1 + k) != frames.end();
  };
  // After the last narrowed frame the way back is the hopeful one.
  Bits next = hopeful_.viable[std::min(highest + 1, complete)];
  if (highest >= complete) {  // a shot during the fly-out
    next = ValidPositions();
    for (int k = complete; k < complete + kFlyOutFrames; ++k)
      next &= narrowed(k) ? hopeful_.clear4[k] & band : hopeful_.clear4[k];
  }
  // Before the first, once it meets the hopeful one again it stays on it.
  for (int k = std::min(highest, complete - 1); k >= 0; --k) {
    next = narrowed(k) ? StepBack(next, hopeful_.clear4[k] & band, hopeful_.clear3[k] & band)
                       : StepBack(next, hopeful_.clear4[k], hopeful_.clear3[k]);
    if (k <= lowest && next == hopeful_.viable[k])
      return hopeful_.viable[0].test(Clamp(start_.xTenths));
  }
  return next.test(Clamp(start_.xTenths));
}

int Planner::ReachableUntil() const {
  Bits reach;
  reach.set(Clamp(start_.xTenths));
  int s = start_.scrollPos;
  for (std::size_t k = 0; k < real_.clear4.size(); ++k) {
    Bits next = (reach.Dilated(kLevelDelta) & real_.clear4[k]) | (Ring(reach) & real_.clear3[k]);
    if (reach.test(kMinTenths) || (reach & Range(kMinTenths, kMinTenths + kLevelDelta)).any())
      next |= Range(kMinTenths, kMinTenths) & real_.clear3[k];
    if ((reach & Range(kMaxTenths - kLevelDelta, kMaxTenths)).any())
      next |= Range(kMaxTenths, kMaxTenths) & real_.clear3[k];
    next &= ValidPositions();
    if (next.none()) return s;
    reach = next;
    ++s;
  }
  return s;
}

FrameInput Planner::Choose(int scrollPos, int xTenths) const {
  FrameInput input;
  int k = Index(scrollPos);
  int complete = static_cast<int>(real_.viable.size()) - 1;
  if (k < 0 || k >= complete) return input;  // fly-out, or nothing planned
  input.fire = fires_.count(scrollPos + 1) != 0;
  int x = Clamp(xTenths);
  int ahead = std::min(k + kLookAhead, complete);
  const int from = Clamp(x - kMaxDelta), to = Clamp(x + kMaxDelta);
  const Clearances room(real_.viable[k + 1] & real_.clear4[k], from, to);
  const Clearances roomAhead(real_.viable[ahead] & real_.clear4[ahead - 1], from, to);
  std::optional<Clearances> roomAtAll;  // without a viable way: any room at all
  int best = 0, bestScore = 0;
  bool found = false, bestViable = false;
  for (int d = -kMaxDelta; d <= kMaxDelta; ++d) {
    int y = Clamp(x + d);
    const Bits& clear = HalfWidth(d) == kLevelHalfWidth ? real_.clear4[k] : real_.clear3[k];
    if (!clear.test(y)) continue;
    bool viable = real_.viable[k + 1].test(y);
    int score = std::min(room(y), roomAhead(y)) * 100 - std::abs(d);
    if (!viable) {  // best effort
      if (!roomAtAll) roomAtAll.emplace(real_.clear4[k], from, to);
      const Clearances& anyRoom = *roomAtAll;
      score = anyRoom(y) * 100 - std::abs(d);
    }
    if (!found || (viable && !bestViable) || (viable == bestViable && score > bestScore)) {
      found = true;
      best = d;
      bestScore = score;
      bestViable = viable;
    }
  }
  input.steer = kNeutralSteer + best;
  return input;
}

const MapCells& Planner::ExpectedMap(int scrollPos) {
  if (expectedFrame_ < 0 || scrollPos < expectedFrame_) {
    expected_ = start_.map;
    expectedChange_ = 0;
  }
  while (expectedChange_ < changes_.size() && changes_[expectedChange_].frame <= scrollPos) {
    expected_.cells[changes_[expectedChange_].cell] = changes_[expectedChange_].value;
    ++expectedChange_;
  }
  expectedFrame_ = scrollPos;
  return expected_;
}

}  // namespace autopilot
