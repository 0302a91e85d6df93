// The window's sharp bilinear scale on the processor: whole blocks of each
// source pixel, and blends only where two blocks meet.
#include "hosts/desktop/sharp_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace desktop {
namespace {

std::vector<std::pair<int, int>> Steps(const std::vector<AxisStep>& steps) {
  std::vector<std::pair<int, int>> out;
  for (const AxisStep& s : steps) out.emplace_back(s.index, s.weight);
  return out;
}

TEST(SharpAxisTest, BlocksOfTheWholeScaleAndBlendsOnlyBetweenThem) {
  struct Case {
    const char* what;
    int from, to;
    std::vector<std::pair<int, int>> want;  // source pixel, 256ths of the next
  } cases[] = {
      {"the same size: each pixel itself", 3, 3, {{0, 0}, {1, 0}, {2, 0}}},
      {"twice: nearest", 2, 4, {{0, 0}, {0, 0}, {1, 0}, {1, 0}}},
      {"2.5 times: blocks of two, the pixel between them half and half",
       2,
       5,
       {{0, 0}, {0, 0}, {0, 128}, {1, 0}, {1, 0}}},
      {"3.5 times: blocks of three",
       2,
       7,
       {{0, 0}, {0, 0}, {0, 0}, {0, 128}, {1, 0}, {1, 0}, {1, 0}}},
      {"under twice: the fraction blended as a smooth scale does",
       3,
       4,
       {{0, 0}, {0, 160}, {1, 96}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Steps(SharpAxis(c.from, c.to)), c.want);
  }
}

// At any size every source pixel keeps a block of at least the whole scale
// less one, pixels blend only a source pixel with the next, and the last
// pixel of the axis is the last source pixel's.
TEST(SharpAxisTest, EverySourcePixelKeepsItsBlockAtOddSizes) {
  for (auto [from, to] : {std::pair{320, 961},
                          {200, 721},
                          {320, 321},
                          {200, 241},
                          {320, 1152},
                          {200, 720},
                          {320, 1919}}) {
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    const std::vector<AxisStep> steps = SharpAxis(from, to);
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(to));
    std::vector<int> own(static_cast<std::size_t>(from));
    int blends = 0, backwards = 0;
    for (std::size_t x = 0; x < steps.size(); ++x) {
      ASSERT_LT(steps[x].index, from);
      ASSERT_LE(steps[x].weight, kFullWeight);
      backwards += x > 0 && steps[x].index < steps[x - 1].index;
      ++(steps[x].weight == 0 ? own[steps[x].index] : blends);
    }
    EXPECT_EQ(backwards, 0);
    for (int i = 0; i < from; ++i) EXPECT_GE(own[static_cast<std::size_t>(i)], to / from - 1) << i;
    // Between two blocks at most as many blends as a pixel of the upscale covers.
    const int upscaled = from * (to / from);
    EXPECT_LE(blends, (from - 1) * ((to + upscaled - 1) / upscaled));
    EXPECT_EQ(steps.back().index, from - 1);
    EXPECT_EQ(steps.back().weight, 0);
  }
}

constexpr int kW = 320, kH = 200;
constexpr std::uint32_t kUnwritten = 0x00123456;  // no picture pixel: theirs are opaque

std::vector<std::uint32_t> Picture() {
  std::vector<std::uint32_t> p(kW * kH);
  std::mt19937 random(7);
  for (std::uint32_t& v : p) v = 0xFF000000u | (random() & 0xFFFFFFu);
  return p;
}

// Mixed as the scale mixes two pixels (each channel rounded).
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t x = a >> shift & 0xFF, y = b >> shift & 0xFF;
    out |= ((x * (256 - weight) + y * weight + 128) >> 8) << shift;
  }
  return out;
}

// The whole picture scaled to w x h, written into a bigger image: `pitch`
// pixels a row with a margin all around that must stay as it was.
std::vector<std::uint32_t> Scaled(const std::vector<std::uint32_t>& picture, int w, int h,
                                  const Rect& part, int& pitch) {
  SharpScaler scaler;
  scaler.SetSize(kW, kH, w, h);
  EXPECT_EQ(scaler.width(), w);
  EXPECT_EQ(scaler.height(), h);
  pitch = part.w + 5;
  std::vector<std::uint32_t> image(static_cast<std::size_t>(pitch) * (part.h + 2), kUnwritten);
  scaler.Scale(picture.data(), part, image.data() + pitch + 2, pitch);
  return image;
}

TEST(SharpScalerTest, WritesExactlyThePartAskedFor) {
  const std::vector<std::uint32_t> picture = Picture();
  struct Case {
    const char* what;
    int w, h;
    Rect part;
  } cases[] = {
      {"the window's start size", 960, 720, {0, 0, 960, 720}},
      {"an odd size", 961, 721, {0, 0, 961, 721}},
      {"just over the picture", 321, 241, {0, 0, 321, 241}},
      {"the picture's own size", 320, 200, {0, 0, 320, 200}},
      {"a part of an odd size", 961, 721, {13, 7, 500, 333}},
      {"the last row and column", 961, 721, {960, 720, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pitch = 0;
    const std::vector<std::uint32_t> image = Scaled(picture, c.w, c.h, c.part, pitch);
    const std::vector<AxisStep> columns = SharpAxis(kW, c.w), rows = SharpAxis(kH, c.h);
    int wrong = 0, margin = 0;
    for (int y = -1; y <= c.part.h; ++y) {
      for (int x = -2; x < pitch - 2; ++x) {
        const std::uint32_t got =
            image[static_cast<std::size_t>(y + 1) * pitch + static_cast<std::size_t>(x + 2)];
        if (y < 0 || y >= c.part.h || x < 0 || x >= c.part.w) {
          margin += got != kUnwritten;
          continue;
        }
        // Across first, then down, each rounded, as the scale does.
        const AxisStep col = columns[static_cast<std::size_t>(c.part.x + x)];
        const AxisStep row = rows[static_cast<std::size_t>(c.part.y + y)];
        auto across = [&](int r) {
          const std::uint32_t* line = picture.data() + static_cast<std::size_t>(r) * kW;
          return col.weight ? Mix(line[col.index], line[col.index + 1], col.weight)
                            : line[col.index];
        };
        const std::uint32_t want = row.weight
                                       ? Mix(across(row.index), across(row.index + 1), row.weight)
                                       : across(row.index);
        wrong += got != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the part unlike their source pixels' blend";
    EXPECT_EQ(margin, 0) << "pixels written outside the part";
  }
}

// The source pixel whose block's inside pixel x of `to` falls in; nothing
// near a block's edge, where the upscale's smooth fit may blend.
std::optional<int> Inside(int x, int from, int to) {
  const long block = to / from, upscaled = from * block;
  const long twice = 2L * to * block;  // of the centre, in halves of a block
  const long centre = (2L * x + 1) * upscaled;
  const long within = centre % twice;
  if (within < to || within > (2 * block - 1) * to) return std::nullopt;
  return static_cast<int>(centre / twice);
}

// At whole multiples the scale is nearest: every pixel its source pixel's,
// unblended; at 3.6 x 3.6 a source pixel's inside is its own colour too.
TEST(SharpScalerTest, WholeMultiplesAreNearestAndBlocksStayCrisp) {
  const std::vector<std::uint32_t> picture = Picture();
  for (auto [w, h] : {std::pair{320, 200}, {640, 400}, {960, 600}, {1280, 1000}, {1152, 720}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    int pitch = 0;
    const std::vector<std::uint32_t> image = Scaled(picture, w, h, {0, 0, w, h}, pitch);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Inside a block: the pixel's centre at least half a pixel of the
        // whole-number upscale away from the block's edges.
        std::optional<int> sx = Inside(x, kW, w), sy = Inside(y, kH, h);
        if (!sx || !sy) continue;
        const std::uint32_t want = picture[static_cast<std::size_t>(*sy) * kW + *sx];
        wrong += image[static_cast<std::size_t>(y + 1) * pitch + static_cast<std::size_t>(x + 2)] !=
                 want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace desktop
