#include "autopilot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "core/flight.h"
#include "core/game_state.h"
#include "core/level_map.h"
#include "devices/joystick.h"
#include "hosts/common/pc_keys.h"
#include "hosts/common/trace_reader.h"
#include "platform/game_port.h"
#include "platform/machine.h"
#include "screens/highscore.h"

namespace autopilot {

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::Nanos;

constexpr int kMaxSteer = kNeutralSteer + kFullDeflection;
constexpr Nanos kPressGap = 100 * kMillisecond;  // between the steps of a press and a sweep
constexpr Nanos kKeyGap = 120 * kMillisecond;
constexpr std::uint8_t kFireButton = 1;

using hosts::TraceField;

// A number field's text as hosts::TraceNumber reads it.
int NumberIn(std::string_view field, int otherwise = 0) {
  long n = otherwise;
  std::from_chars(field.data(), field.data() + field.size(), n);
  return static_cast<int>(n);
}

int Number(std::string_view line, std::string_view key, int otherwise = 0) {
  return NumberIn(TraceField(line, key), otherwise);
}

// "[[slot,x,y],...]" into shots.
std::vector<ShotInFlight> Shots(std::string_view list) {
  std::vector<ShotInFlight> shots;
  std::vector<int> numbers;
  const char* p = list.data();
  const char* end = list.data() + list.size();
  while (p < end) {
    if (*p >= '0' && *p <= '9') {
      int n = 0;
      p = std::from_chars(p, end, n).ptr;
      numbers.push_back(n);
    } else {
      ++p;
    }
  }
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3)
    shots.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
  return shots;
}

MapCells GameMap() {
  MapCells map;
  map.cells = LevelMap.cells;
  map.rowCount = LevelMap.rowCount;
  return map;
}

// The steering value the game reads from a raw count of `count` passes, as
// the flight control scales the calibrated stick position.
int SteerForCount(int count) {
  return SteerForAxis(JoyAxisForCount(static_cast<std::uint16_t>(count)));
}

}  // namespace

namespace {

double SearchAxisForSteer(int steer) {
  // The one-shot reads as one pass more than it runs: the pass that sees it end.
  constexpr int kFirst = platform::GamePort::kPassesLeft + 1;
  constexpr int kLast = platform::GamePort::kPassesRight + 1;
  int low = -1, high = -1;
  for (int count = kFirst; count <= kLast; ++count) {
    if (SteerForCount(count) != steer) continue;
    if (low < 0) low = count;
    high = count;
  }
  if (low < 0) return steer < kNeutralSteer ? -1.0 : steer > kNeutralSteer ? 1.0 : 0.0;
  // The middle of the counts that give it, away from the edges where rounding decides.
  int passes = (low + high) / 2 - 1;
  double span = platform::GamePort::kPassesRight - platform::GamePort::kPassesLeft;
  return (passes - platform::GamePort::kPassesLeft) * 2.0 / span - 1.0;
}

}  // namespace

double AxisForSteer(int steer) {
  steer = std::clamp(steer, 0, kMaxSteer);
  // Asked for every frame; the answer changes only with the calibration.
  static JoystickCalibrationValues cachedFor{};
  static std::array<double, kMaxSteer + 1> axis{};
  static std::array<bool, kMaxSteer + 1> known{};
  const JoystickCalibrationValues& c = JoystickCalibration;
  if (c.minimum != cachedFor.minimum || c.centre != cachedFor.centre ||
      c.maximum != cachedFor.maximum) {
    cachedFor = c;
    known.fill(false);
  }
  const auto k = static_cast<std::size_t>(steer);
  if (!known[k]) {
    axis[k] = SearchAxisForSteer(steer);
    known[k] = true;
  }
  return axis[k];
}

Autopilot::Autopilot(platform::Machine& machine, std::string name)
    : machine_(machine), name_(std::move(name)) {}

void Autopilot::Queue(InputEvent e, Nanos t) {
  e.time = t;
  machine_.QueueInput(e);
}

void Autopilot::SetButton(bool down, Nanos t) {
  if (down == buttonDown_) return;
  buttonDown_ = down;
  Queue(InputEvent::JoyButton(0, kFireButton, down), t);
}

void Autopilot::SetSteer(int steer, Nanos t) {
  double axis = AxisForSteer(steer);
  if (axis == axis_) return;
  axis_ = axis;
  Queue(InputEvent::JoyAxis(0, axis), t);
}

// Input for a screen goes to the machine ahead of its time, so that the
// machine, skipping ahead while the game waits, stops at every step of it.
void Autopilot::After(Nanos delay, const InputEvent& e) {
  if (e.kind == platform::InputKind::kJoyButton) buttonDown_ = e.down;
  if (e.kind == platform::InputKind::kJoyAxis) axis_ = e.axis;
  Queue(e, screenStart_ + delay);
}

void Autopilot::OnTrace(std::string_view line) {
  std::string_view event = TraceField(line, "event");
  if (event == "screen") {
    OnScreen(TraceField(line, "name"), Number(line, "level"));
  } else if (event == "frame" && screen_ == Screen::kLevel) {
    OnFrame(line);
  }
}

void Autopilot::OnScreen(std::string_view name, int level) {
  if (screen_ == Screen::kLevel) FinishLevel();
  screenStart_ = machine_.Now();
  Nanos now = machine_.Now();
  if (name == "startup") {
    screen_ = Screen::kStartUp;
    // A button chooses the joystick; then the sweep, and fire at the centre.
    After(1 * kPressGap, InputEvent::JoyButton(0, kFireButton, true));
    After(2 * kPressGap, InputEvent::JoyButton(0, kFireButton, false));
    After(3 * kPressGap, InputEvent::JoyAxis(0, -1.0));
    After(4 * kPressGap, InputEvent::JoyAxis(0, 1.0));
    After(5 * kPressGap, InputEvent::JoyAxis(0, 0.0));
    After(6 * kPressGap, InputEvent::JoyButton(0, kFireButton, true));
    After(7 * kPressGap, InputEvent::JoyButton(0, kFireButton, false));
  } else if (name == "title") {
    // The title takes the button only once its picture is in: press now and then until it goes.
    screen_ = Screen::kTitle;
    nextPulse_ = now;
  } else if (name == "level") {
    screen_ = Screen::kLevel;
    SetButton(false, now);
    SetSteer(kNeutralSteer, now);
    planned_ = false;
    levelStart_ = GameMap();
    LevelReport report;
    report.level = level;
    required_.clear();
    levels_.push_back(report);
  } else if (name == "result") {
    screen_ = Screen::kResult;
    SetButton(false, now);
    After(3 * kPressGap, InputEvent::JoyButton(0, kFireButton, true));
    After(4 * kPressGap, InputEvent::JoyButton(0, kFireButton, false));
  } else if (name == "highscore") {
    screen_ = Screen::kHighScore;
    nameChecked_ = false;
    // Right now, so that a key or press that reaches the menu still means EXIT.
    SetSteer(kMaxSteer, now);
  } else if (name == "menu") {
    screen_ = Screen::kMenu;
    SetButton(false, now);
    SetSteer(kMaxSteer, now);
    After(3 * kPressGap, InputEvent::JoyButton(0, kFireButton, true));
    After(4 * kPressGap, InputEvent::JoyButton(0, kFireButton, false));
  } else {
    screen_ = Screen::kExit;
  }
}

Nanos Autopilot::Idle(Nanos until) {
  Nanos now = machine_.Now();
  if (screen_ == Screen::kTitle) {
    if (now >= nextPulse_) {
      // One press at a time, queued whole, so that none is still pending when
      // play begins; the game must see it down before the machine goes on.
      Queue(InputEvent::JoyButton(0, kFireButton, true), now);
      Queue(InputEvent::JoyButton(0, kFireButton, false), now + kPressGap);
      buttonDown_ = false;
      nextPulse_ = now + 3 * kPressGap;
      return now;
    }
    until = std::min(until, nextPulse_);
  }
  if (screen_ == Screen::kHighScore && !nameChecked_) {
    Nanos due = screenStart_ + 3 * kPressGap;
    if (now >= due) {
      nameChecked_ = true;
      TypeNameIfEntered(now);
    } else {
      until = std::min(until, due);
    }
  }
  return std::min(until, std::max(now, machine_.NextInputTime()));
}

void Autopilot::TypeNameIfEntered(Nanos t) {
  // A score that made the table has an entry of ten blanks waiting for its name.
  auto score = static_cast<std::uint16_t>(GameState.score);
  bool entered = false;
  for (const HighScoreEntry& e : HighScoreTable)
    entered = entered || (e.score == score && e.name == std::string(kNameLength, ' '));
  if (!entered) return;
  for (char c : name_) {
    if (auto key = hosts::PcKeyForCharacter(static_cast<unsigned char>(c))) {
      t += kKeyGap;
      Queue(InputEvent::Key(0, key->character, key->scan), t);
    }
  }
  if (auto enter = hosts::PcKeyForName("Enter")) {
    Queue(InputEvent::Key(0, enter->character, enter->scan), t + kKeyGap);
  }
}

void Autopilot::OnFrame(std::string_view line) {
  LevelReport& report = levels_.back();
  // The frame's fields in one pass over its line.
  static constexpr std::array<std::string_view, 6> kKeys{"scrollPos", "xTenths",       "steer",
                                                         "crashed",   "levelComplete", "shots"};
  std::array<std::string_view, kKeys.size()> v;
  hosts::TraceFields(line, kKeys, v);
  int s = NumberIn(v[0]);
  int x = NumberIn(v[1]);
  int steer = NumberIn(v[2], kNeutralSteer);
  bool crashed = v[3] == "true";
  bool complete = v[4] == "true";
  std::vector<ShotInFlight> shots = Shots(v[5]);
  Nanos now = machine_.Now();
  ++report.frames;
  if (askedFire_) ++report.shots;  // the plan fires only where the game takes the press
  report.crashed = report.crashed || crashed;
  report.completed = complete && !report.crashed;
  askedFire_ = false;
  if (crashed || complete) {
    SetSteer(kNeutralSteer, now);
    SetButton(false, now);
    lastScroll_ = s;
    return;
  }

  MapCells map = GameMap();
  if (planned_ && steer != askedSteer_) ++report.steerMisses;
  bool foreseen = planned_ && s == lastScroll_ + 1 && x == expectedX_ &&
                  planner_.ExpectedMap(s).cells == map.cells;
  if (!foreseen) {
    FlightStart start;
    start.scrollPos = s;
    start.xTenths = x;
    start.buttonDown = buttonDown_;
    start.map = map;
    start.shots = shots;
    bool found = planner_.Plan(start);
    if (!planned_) {
      report.planFound = found;
      if (!found) report.stuckAtRow = NoseRow(planner_.ReachableUntil());
    } else {
      ++report.replans;
    }
    planned_ = true;
    required_.insert(planner_.requiredCells().begin(), planner_.requiredCells().end());
    report.targetsRequired = static_cast<int>(required_.size());
  }

  // The room around the helicopter where it is now.
  int w = HalfWidth(steer - kNeutralSteer);
  int px = x / 10;
  const Span span = ClearSpan(map, s, px, w);
  if (!span.empty()) {
    int passage = PassageWidth(span, w);
    int room = std::min(px - span.left, span.right - px);
    if (report.narrowestPassage == 0 || passage < report.narrowestPassage)
      report.narrowestPassage = passage;
    if (report.frames == 1 || room < report.leastRoom) report.leastRoom = room;
  }

  FrameInput input = planner_.Choose(s, x);
  SetSteer(input.steer, now);
  SetButton(input.fire, now);
  askedSteer_ = input.steer;
  askedFire_ = input.fire;
  lastScroll_ = s;
  expectedX_ = std::clamp(x + (input.steer - kNeutralSteer), kMinTenths, kMaxTenths);
}

void Autopilot::FinishLevel() {
  if (levels_.empty()) return;
  LevelReport& report = levels_.back();
  MapCells now = GameMap();
  int destroyed = 0;
  for (std::size_t i = 0; i < now.cells.size(); ++i) {
    bool wasTarget =
        levelStart_.cells[i] == kIntactTarget || levelStart_.cells[i] == kDamagedTarget;
    if (wasTarget && now.cells[i] == kEmpty) ++destroyed;
  }
  report.targetsDestroyed = destroyed;
}

}  // namespace autopilot
