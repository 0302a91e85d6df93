// One level: its state, the frame loop, the pacing against the BIOS tick, the
// end sequence and the booking of the result.
#pragma once

#include <array>
#include <cstdint>

// The helicopter's sideways position, in tenths of a pixel: its centre
// column runs from 5 to 315 and starts at 160.
constexpr std::int32_t kMinTenths = 50;
constexpr std::int32_t kMaxTenths = 3150;
constexpr std::int32_t kStartTenths = 1600;

// The steering value: each step off neutral moves the helicopter a tenth of
// a pixel a frame (per pixel of scrolling); the stick's end stops are a full
// deflection either side.
constexpr std::int16_t kNeutralSteer = 35;
constexpr std::int16_t kFullDeflection = 35;

// The top screen row of the helicopter's picture while it flies.
constexpr int kHelicopterTop = 184;

// A shot's screen row: it leaves at the helicopter's top row and climbs
// kShotRise rows a frame; it is in flight while below kShotFree. A stopped
// shot, like a slot never used, lies at kShotStopped, below the screen.
constexpr std::uint16_t kShotStart = kHelicopterTop;
constexpr std::uint16_t kShotFree = 185;
constexpr std::uint16_t kShotStopped = 200;
constexpr std::uint16_t kShotRise = 2;

struct Shot {
  std::uint16_t x = 0;
  std::uint16_t y = kShotStopped;
};

constexpr int kShotSlots = 20;

// Frames of the crash or the fly-out once the level is decided.
constexpr std::uint8_t kEndFrames = 30;

struct FlightState {
  std::array<Shot, kShotSlots> shots{};  // slot k is shots[k - 1]
  std::uint8_t endCounter = 0;
  std::int16_t xTenths = kStartTenths;
  std::int16_t xPixels = kStartTenths / 10;
  std::int32_t scrollPos = 0;
  bool levelComplete = false;
  bool levelOver = false;
  bool crashed = false;
  bool triggerHeld = false;
  std::int16_t steer = kNeutralSteer;
};

extern std::uint8_t scrollStep;
extern bool shotSound;

void PlayLevel();
void InitLevel(FlightState& f);
void UpdateLevelState(FlightState& f);
void BookLevelResult(const FlightState& f);

// The trace line at the end of a frame of play.
void TraceFrame(const FlightState& f, std::uint32_t frame);
