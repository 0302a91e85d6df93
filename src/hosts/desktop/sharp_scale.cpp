#include "sharp_scale.h"

#include <algorithm>
#include <cstring>

namespace desktop {

std::vector<AxisStep> SharpAxis(int from, int to) {
  std::vector<AxisStep> steps(static_cast<std::size_t>(std::max(0, to)));
  if (from <= 0 || to <= 0) return steps;
  // The whole-number upscale: `block` pixels a source pixel, `upscaled` in all.
  const long block = std::max(1, to / from);
  const long upscaled = from * block;
  for (int x = 0; x < to; ++x) {
    // Pixel x's centre on the upscaled axis less half a pixel, in (2 * to)ths:
    // the upscaled pixel it falls after, and how far past. Left of the first
    // centre and right of the last nothing is blended.
    const long twice = 2L * to;
    const long u = (2L * x + 1) * upscaled - to;
    AxisStep& step = steps[static_cast<std::size_t>(x)];
    if (u <= 0) continue;
    const long at = u / twice, fraction = u % twice;
    if (at >= upscaled - 1) {
      step.index = static_cast<std::uint16_t>(from - 1);
      continue;
    }
    step.index = static_cast<std::uint16_t>(at / block);
    // Only the last upscaled pixel of a block has a neighbour of another colour.
    if (at % block == block - 1) {
      step.weight = static_cast<std::uint16_t>((fraction * kFullWeight + to) / twice);
    }
  }
  return steps;
}

namespace {

// `a` and `b` mixed, each of their four 8-bit channels, `weight` / 256 of b.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = kFullWeight - weight;
  const std::uint32_t rb =
      (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag =
      (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
      0xFF00FF00u;
  return rb | ag;
}

// Rows `a` and `b` of `n` pixels mixed into `out`, every channel `weight` /
// 256 of b: byte by byte, which the compiler does many bytes at a time.
void BlendRows(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b,
               std::uint32_t weight, std::uint32_t* __restrict out, std::size_t n) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(b);
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  const auto w = static_cast<std::uint16_t>(weight);
  const auto keep = static_cast<std::uint16_t>(kFullWeight - weight);
  for (std::size_t i = 0; i < 4 * n; ++i) {
    o[i] = static_cast<std::uint8_t>(
        static_cast<std::uint16_t>(x[i] * keep + y[i] * w + kFullWeight / 2) >> 8);
  }
}

}  // namespace

void SharpScaler::SetSize(int sw, int sh, int dw, int dh) {
  sourceWidth_ = sw;
  width_ = dw;
  rows_ = SharpAxis(sh, dh);
  const std::vector<AxisStep> columns = SharpAxis(sw, dw);
  firsts_.resize(columns.size());
  blends_.clear();
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const AxisStep c = columns[x];
    firsts_[x] = c.index;
    if (c.weight > 0) blends_.push_back({static_cast<std::uint16_t>(x), c.index, c.weight});
  }
}

const std::uint32_t* SharpScaler::Across(const std::uint32_t* source, int row, const Rect& part) {
  const int slot = row & 1;
  const int left = part.x, width = part.w;
  std::uint32_t* __restrict out = across_.data() + static_cast<std::size_t>(slot) * width;
  if (acrossRow_[slot] == row) return out;
  acrossRow_[slot] = row;
  // Every column its block's pixel, then the few between two blocks blended.
  const std::uint32_t* in = source + static_cast<std::ptrdiff_t>(row) * sourceWidth_;
  const std::uint16_t* first = firsts_.data() + left;
  for (int x = 0; x < width; ++x) out[x] = in[first[x]];
  for (const ColumnBlend& b : blends_) {
    const int x = b.column - left;
    if (x >= 0 && x < width) out[x] = Blend(in[b.index], in[b.index + 1], b.weight);
  }
  return out;
}

void SharpScaler::Scale(const std::uint32_t* source, const Rect& part, std::uint32_t* dest,
                        std::ptrdiff_t destPitch) {
  if (part.w <= 0 || part.h <= 0) return;
  const std::size_t w = static_cast<std::size_t>(part.w);
  across_.resize(2 * w);
  // The rows scaled across belong to this picture and part only.
  acrossRow_[0] = acrossRow_[1] = -1;
  for (int y = 0; y < part.h; ++y, dest += destPitch) {
    const AxisStep step = rows_[static_cast<std::size_t>(part.y + y)];
    const std::uint32_t* upper = Across(source, step.index, part);
    if (step.weight == 0) {
      std::memcpy(dest, upper, w * sizeof *dest);
    } else {
      BlendRows(upper, Across(source, step.index + 1, part), step.weight, dest, w);
    }
  }
}

}  // namespace desktop
