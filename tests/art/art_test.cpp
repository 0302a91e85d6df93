// The built-in pictures and the game palette: record layouts, the colours the
// game relies on, and the rules the artwork must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "graphics/assets/images.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

Rgb GameColour(int i) {
  return {GamePalette[3 * i], GamePalette[3 * i + 1], GamePalette[3 * i + 2]};
}

const std::uint8_t* Tile(int code) {
  return ImagePixels(TileImages) + 400 * (code - 1);
}
const std::uint8_t* Sprite(int k) {
  return ImagePixels(SpriteImages) + 81 * (k - 1);
}

TEST(ImageRecords, HeadersMatchTheFixedSizes) {
  struct Case {
    const std::uint8_t* record;
    std::size_t bytes, width, height;
  } cases[] = {
      {TitlePicture, sizeof TitlePicture, 256, 160},
      {TileImages, sizeof TileImages, 20, 60},
      {SpriteImages, sizeof SpriteImages, 9, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageWidth(c.record), c.width);
    EXPECT_EQ(ImageHeight(c.record), c.height);
  }
  // Header bytes are little-endian: 256 is 00 01.
  EXPECT_EQ(TitlePicture[0], 0x00);
  EXPECT_EQ(TitlePicture[1], 0x01);
  EXPECT_EQ(TitlePicture[2], 160);
  EXPECT_EQ(TitlePicture[3], 0);
  EXPECT_EQ(sizeof TitlePicture, 4u + 40960 + 768);
  EXPECT_EQ(sizeof TileImages, 4u + 1200);
  EXPECT_EQ(sizeof SpriteImages, 4u + 567);
}

TEST(ImageRecords, TitlePaletteFollowsTheLastPixelAndStartsBlack) {
  EXPECT_EQ(TitlePalette(), ImagePixels(TitlePicture) + 40960);
  EXPECT_EQ(TitlePalette(), TitlePicture + 4 + 40959 + 1);
  EXPECT_EQ(TitlePalette()[0], 0);
  EXPECT_EQ(TitlePalette()[1], 0);
  EXPECT_EQ(TitlePalette()[2], 0);
  EXPECT_EQ(TitlePalette() + 768, TitlePicture + sizeof TitlePicture);
}

TEST(ImageRecords, TitleIsShadedInManyColoursAndUsesBlackForOutlines) {
  std::set<int> used(ImagePixels(TitlePicture), ImagePixels(TitlePicture) + 40960);
  EXPECT_GT(used.size(), 150u);
  EXPECT_TRUE(used.count(0));  // black outlines carry the picture through the white wipe
  // Black is only entry 0: any other entry that were black would vanish in the wipe.
  for (int i : used) {
    if (i == 0) continue;
    const std::uint8_t* c = TitlePalette() + 3 * i;
    EXPECT_GT(c[0] + c[1] + c[2], 0) << "entry " << i;
  }
}

TEST(GamePaletteTest, FixedEntries) {
  const std::pair<int, Rgb> fixed[] = {
      {0, {0, 0, 0}},       {1, {0, 0, 198}},     {2, {0, 0, 255}},       {41, {132, 132, 255}},
      {107, {255, 0, 0}},   {108, {255, 165, 0}}, {109, {255, 206, 0}},   {110, {255, 222, 0}},
      {111, {255, 0, 255}}, {112, {196, 0, 196}}, {113, {0, 255, 0}},     {114, {128, 255, 128}},
      {115, {0, 196, 0}},   {116, {255, 255, 0}}, {117, {255, 255, 255}}, {127, {255, 255, 255}},
  };
  for (const auto& [i, c] : fixed) EXPECT_EQ(GameColour(i), c) << "entry " << i;
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(GameColour(118 + k), (Rgb{0, 0, 55 + 25 * k}));
  for (int k = 0; k <= 7; ++k) {
    const int v = 32 + 16 * k;
    EXPECT_EQ(GameColour(128 + k), (Rgb{v, v, v}));
  }
  for (int i = 136; i <= 255; ++i) EXPECT_EQ(GameColour(i), (Rgb{255, 255, 255})) << i;
}

TEST(GamePaletteTest, RockAndEarthEntriesAscendFromDarkRedToLightGrey) {
  EXPECT_EQ(GameColour(3), (Rgb{8, 0, 0}));
  EXPECT_EQ(GameColour(106), (Rgb{239, 239, 239}));
  for (int i = 3; i < 106; ++i)
    EXPECT_TRUE(GameColour(i) < GameColour(i + 1)) << "entries " << i << " and " << i + 1;
  // 100 is the light grey of the targets' inner edge.
  const Rgb grey = GameColour(100);
  EXPECT_GE(grey.r, 160);
  EXPECT_LE(std::abs(grey.r - grey.g) + std::abs(grey.g - grey.b), 24);
}

TEST(TileImagesTest, EveryTilePixelIsOpaque) {
  for (int i = 0; i < 1200; ++i) EXPECT_NE(ImagePixels(TileImages)[i], 0) << "pixel byte " << i;
}

TEST(TileImagesTest, RockKeepsToTheRockTones) {
  for (int i = 0; i < 400; ++i) {
    const int c = Tile(1)[i];
    EXPECT_TRUE(c >= 3 && c <= 103 && c != 41) << "pixel " << i << " colour " << c;
  }
}

// The rock must repeat without a seam: the step across the wrap-around edges
// may be no harsher than the steps between neighbours inside the tile.
TEST(TileImagesTest, RockRepeatsWithoutASeam) {
  auto lum = [](int x, int y) {
    const Rgb c = GameColour(Tile(1)[(y % 20) * 20 + x % 20]);
    return 3 * c.r + 6 * c.g + c.b;
  };
  double inner = 0, across = 0;
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 19; ++b) inner += std::abs(lum(b, a) - lum(b + 1, a));
    for (int b = 0; b < 19; ++b) inner += std::abs(lum(a, b) - lum(a, b + 1));
    across += std::abs(lum(19, a) - lum(20, a)) + std::abs(lum(a, 19) - lum(a, 20));
  }
  inner /= 2 * 20 * 19;
  across /= 2 * 20;
  EXPECT_LE(across, inner * 1.5) << "inner " << inner << ", across the edges " << across;
}

// Tile 2 and tile 3 (from pixel byte 800) are the same bevelled box in their own colours.
TEST(TileImagesTest, TargetsUseTheNamedColoursAtBorderEdgeAndFill) {
  struct Case {
    int code, fill, outerLight, outerDark;
  } cases[] = {{2, 113, 114, 115}, {3, 2, 41, 1}};
  EXPECT_EQ(Tile(3), ImagePixels(TileImages) + 800);
  for (const Case& t : cases) {
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const int ring = std::min({x, y, 19 - x, 19 - y});
        const bool darkSide = x == 19 - ring || y == 19 - ring;
        int want = t.fill;
        if (ring == 0) want = darkSide ? t.outerDark : t.outerLight;
        if (ring == 1) want = darkSide ? 100 : 255;
        EXPECT_EQ(Tile(t.code)[y * 20 + x], want) << "tile " << t.code << " at " << x << "," << y;
      }
    }
  }
}

TEST(SpriteImagesTest, PictureSevenEndsTheRecord) {
  EXPECT_EQ(Sprite(7), ImagePixels(SpriteImages) + 486);
  EXPECT_EQ(Sprite(7) + 80, SpriteImages + sizeof SpriteImages - 1);
}

TEST(SpriteImagesTest, PicturesUseTheirColoursAndLeaveTheBackgroundUndrawn) {
  const std::set<int> fire = {107, 108, 109, 110, 116};
  for (int k = 1; k <= 7; ++k) {
    std::set<int> used(Sprite(k), Sprite(k) + 81);
    EXPECT_TRUE(used.count(0)) << "picture " << k << " has no transparent pixel";
    EXPECT_GE(std::count_if(Sprite(k), Sprite(k) + 81, [](int c) { return c != 0; }), 12)
        << "picture " << k << " is almost empty";
    used.erase(0);
    for (int c : used) {
      if (k >= 5) {
        EXPECT_TRUE(fire.count(c)) << "explosion " << k << " uses colour " << c;
      } else if (k == 4) {
        EXPECT_TRUE(c <= 106 || c == 116 || c == 255) << "picture 4 uses colour " << c;
      } else {
        EXPECT_TRUE(c <= 106 || c == 255) << "picture " << k << " uses colour " << c;
      }
    }
    if (k == 4) {
      EXPECT_TRUE(used.count(116)) << "the burning helicopter has no flames";
    }
  }
  // Flying straight, the helicopter is symmetric about its middle column.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Sprite(1)[y * 9 + x] != 0, Sprite(1)[y * 9 + 8 - x] != 0) << x << "," << y;
}

// The helicopter hits the landscape at its nose (top row, middle column) and at
// 4 columns either side of the middle flying straight, 3 when banked: what the
// player sees must reach exactly that far, or it would crash on empty space or
// brush through rock unharmed.
TEST(SpriteImagesTest, HelicopterOutlineMatchesItsCollisionPoints) {
  struct Case {
    int picture, halfWidth;
  } cases[] = {{1, 4}, {2, 3}, {3, 3}};
  for (const Case& c : cases) {
    int left = 9, right = -1;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        if (Sprite(c.picture)[y * 9 + x] != 0) left = std::min(left, x), right = std::max(right, x);
    EXPECT_EQ(left, 4 - c.halfWidth) << "picture " << c.picture;
    EXPECT_EQ(right, 4 + c.halfWidth) << "picture " << c.picture;
  }
  EXPECT_NE(Sprite(1)[4], 0) << "no nose where the helicopter first touches a tile";
  // Banking left and right looks alike, mirrored, so neither turn is the safer one.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(Sprite(2)[y * 9 + x] != 0, Sprite(3)[y * 9 + 8 - x] != 0) << x << "," << y;
  // And banking shows: the banked outline is not the straight one squeezed symmetric.
  bool lopsided = false;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x)
      lopsided |= (Sprite(2)[y * 9 + x] != 0) != (Sprite(2)[y * 9 + 8 - x] != 0);
  EXPECT_TRUE(lopsided) << "the banked helicopter is drawn as if flying straight";
}

}  // namespace
