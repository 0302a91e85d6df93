#include "playfield.h"

#include <array>
#include <cstddef>

#include "devices/keyboard_clock_speaker.h"
#include "game_state.h"
#include "graphics/assets/images.h"
#include "graphics/video.h"
#include "level_map.h"
#include "platform/pc.h"
#include "runtime/random.h"

StarFieldRecord StarField;
std::array<std::uint8_t, 1200> PlanarTiles{};
std::array<const std::uint8_t*, 4> TilePictures{};
std::array<const std::uint8_t*, 8> SpritePictures{};

namespace {

constexpr int kScreenRows = 200;
constexpr int kTileBytes = kTileSize * kTileSize;  // 400
constexpr int kTileGroups = kTileSize / 4;         // 5 bytes per row in each plane
constexpr int kSpriteBytes = kSpriteSize * kSpriteSize;

constexpr std::uint8_t kStarColour = 128;  // plus x mod 8: the grey ramp
constexpr std::uint8_t kShotColour = 107;  // 107..110 from the tip down
constexpr std::uint16_t kShotTone = 500;

constexpr int kClimbPerFrame = 6;

}  // namespace

void PrepareGameImages() {
  const std::uint8_t* tiles = ImagePixels(TileImages);
  for (std::size_t k = 1; k <= kTileCount; ++k) TilePictures[k] = tiles + kTileBytes * (k - 1);
  const std::uint8_t* sprites = ImagePixels(SpriteImages);
  for (std::size_t k = 1; k <= kSpriteCount; ++k) {
    SpritePictures[k] = sprites + kSpriteBytes * (k - 1);
  }
  // Plane by plane, so that a tile is copied with one map mask per plane.
  std::size_t n = 0;
  for (std::size_t t = 1; t <= kTileCount; ++t) {
    for (int p = 0; p < 4; ++p) {
      for (std::size_t y = 0; y < kTileSize; ++y) {
        for (int g = 0; g < kTileGroups; ++g)
          PlanarTiles[n++] = TilePictures[t][y * kTileSize + 4 * g + p];
      }
    }
  }
}

void PushStar() {
  StarField.starX[StarField.starIndex] = RandomInt(320);
  StarField.starIndex = StarField.starIndex == 0 ? kStarCount - 1 : StarField.starIndex - 1;
}

void DrawPlayfield(const FlightState& f) {
  // Stars: row 0 shows the star pushed last, each row below an older one.
  // Put in one call, pixel by pixel as ever.
  std::array<pc::VideoPoint, kScreenRows> stars;
  std::uint8_t index = StarField.starIndex;
  for (int row = 0; row < kScreenRows; ++row) {
    index = index == kStarCount - 1 ? 0 : index + 1;
    std::uint16_t x = StarField.starX[index];
    stars[static_cast<std::size_t>(row)] =
        PixelX(x, static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(kStarColour + x % 8));
  }
  PutPixelsX(stars.data(), stars.size());

  // Tiles of the eleven map rows in view, bottom row first.
  const std::int32_t q = f.scrollPos / 20;
  const std::int32_t m = f.scrollPos % 20;
  for (int r = 1; r <= kVisibleRows; ++r) {
    const std::int32_t row = q + r;
    if (row > kMapRows) break;  // past the map nothing exists
    for (int c = 1; c <= kMapColumns; ++c) {
      std::uint8_t code = LevelMap.Cell(row, c);
      if (code != kEmpty) {
        DrawTile(static_cast<std::int16_t>(20 * (c - 1)),
                 static_cast<std::int16_t>(199 - 20 * r + m), code);
      }
    }
  }

  // The tone of a shot fired in the last frame rises as the beam appears.
  if (shotSound) ToneOn(kShotTone);

  std::array<pc::VideoPoint, 4 * kShotSlots> beams;
  std::size_t n = 0;
  for (const Shot& s : f.shots) {
    if (s.y >= kShotFree) continue;
    for (std::uint16_t i = 0; i < 4; ++i) {
      beams[n++] = PixelX(s.x, static_cast<std::uint16_t>(s.y + i),
                          static_cast<std::uint8_t>(kShotColour + i));
    }
  }
  PutPixelsX(beams.data(), n);
}

void DrawTile(std::int16_t x, std::int16_t y, std::uint8_t code) {
  if (y <= -20 || code == kEmpty) return;
  // There are pictures for the codes 1..3 only; any other code shows as rock.
  if (code > kDamagedTarget) code = kSolid;
  // The tile's pixels row by row: the bytes PlanarTiles holds plane by plane,
  // with the same four Map Mask writes, in one copy a row.
  const std::uint8_t* source = TilePictures[code];
  int top = 0;  // rows clipped at the top
  int n = 20;   // rows drawn
  if (y < 0) {
    top = -y;
    y = 0;
    n = 20 - top;
  }
  if (y > 180) n = 200 - y;
  if (n <= 0) return;
  const std::uint16_t start = static_cast<std::uint16_t>(PageOffset + y * kBytesPerRow + x / 4);
  pc::PokeVideoPixels(start, source + kTileSize * top, kTileGroups, static_cast<std::size_t>(n),
                      kBytesPerRow);
}

std::uint8_t SteeringPicture(const FlightState& f) {
  const ControlChoiceRecord& c = GameState.ControlChoice;
  if (c.useMouse && c.mouseEasy) return 1;  // following the mouse, it never tilts
  if (f.steer < kNeutralSteer - kTiltBeyond) return 2;
  if (f.steer > kNeutralSteer + kTiltBeyond) return 3;
  return 1;
}

void DrawHelicopter(const FlightState& f, std::uint8_t endCounter) {
  std::uint8_t picture = SteeringPicture(f);
  int top = kHelicopterTop;
  if (f.crashed) {
    // Four crash frames, then the wreck is gone.
    if (endCounter <= 5) {
      picture = 4;
    } else if (endCounter <= 11) {
      picture = 5;
    } else if (endCounter <= 17) {
      picture = 6;
    } else if (endCounter <= 24) {
      picture = 7;
    } else {
      return;
    }
  } else if (f.levelComplete) {
    top -= kClimbPerFrame * endCounter;
  }
  const std::uint8_t* pixels = SpritePictures[picture];
  std::array<pc::VideoPoint, kSpriteSize * kSpriteSize> drawn;
  std::size_t n = 0;
  for (int i = 0; i < static_cast<int>(kSpriteSize); ++i) {
    if (top + i < 0) continue;  // climbed out past the top of the screen
    for (int j = 0; j < static_cast<int>(kSpriteSize); ++j) {
      std::uint8_t v = pixels[i * kSpriteSize + j];
      if (v != 0) {
        drawn[n++] = PixelX(static_cast<std::uint16_t>(f.xPixels - 4 + j),
                            static_cast<std::uint16_t>(top + i), v);
      }
    }
  }
  PutPixelsX(drawn.data(), n);
}
