// One level: its state, the frame loop, the pacing against the BIOS tick, the
// end sequence and the booking of the result.
#pragma once

#include <array>
#include <cstdint>

struct Shot {
  std::uint16_t x = 0;
  std::uint16_t y = 200;  // in flight while below 185
};

constexpr int kShotSlots = 20;

struct FlightState {
  std::array<Shot, kShotSlots> shots{};  // slot k is shots[k - 1]
  std::uint8_t endCounter = 0;
  std::int16_t xTenths = 1600;
  std::int16_t xPixels = 160;
  std::int32_t scrollPos = 0;
  bool levelComplete = false;
  bool levelOver = false;
  bool crashed = false;
  bool triggerHeld = false;
  std::int16_t steer = 35;
};

extern std::uint8_t scrollStep;
extern bool shotSound;

void PlayLevel();
void InitLevel(FlightState& f);
void UpdateLevelState(FlightState& f);
void BookLevelResult(const FlightState& f);

// The trace line at the end of a frame of play.
void TraceFrame(const FlightState& f, std::uint32_t frame);
