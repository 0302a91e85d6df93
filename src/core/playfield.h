// Drawing one frame of play into the hidden Mode X page: stars, tiles, shots
// and the helicopter.
#pragma once

#include <array>
#include <cstdint>

#include "level_loop.h"

// The stars: one a screen row, kept in a ring.
constexpr int kStarCount = 200;

struct StarFieldRecord {
  std::array<std::uint16_t, kStarCount> starX{};
  std::uint8_t starIndex = 0;
};

extern StarFieldRecord StarField;
extern std::array<std::uint8_t, 1200> PlanarTiles;
extern std::array<const std::uint8_t*, 4> TilePictures;    // 1..3
extern std::array<const std::uint8_t*, 8> SpritePictures;  // 1..7

void PrepareGameImages();
void PushStar();
void DrawPlayfield(const FlightState& f);
void DrawTile(std::int16_t x, std::int16_t y, std::uint8_t code);
void DrawHelicopter(const FlightState& f, std::uint8_t endCounter);

// Steering more than this off neutral tilts the helicopter's picture.
constexpr std::int16_t kTiltBeyond = 15;

// The helicopter picture (1 level, 2 tilted left, 3 tilted right) that the
// steering shows while it flies; the collision test takes its width from it.
std::uint8_t SteeringPicture(const FlightState& f);
