// Sharp bilinear scaling of the game's picture on the processor: every source
// pixel becomes a block of the whole-number part of the scale, and what the
// fraction leaves over is blended in at most one pixel between two blocks. It
// is the look of a nearest upscale by whole numbers smoothed to the window,
// made in one pass: crisp pixels at any size, none of them dropped or doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace desktop {

// A rectangle of pixels: its top left corner and its size.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// Where one pixel along an axis of the scaled picture takes its colour from:
// the source pixel `index`, blended with the next one by `weight` / 256.
struct AxisStep {
  std::uint16_t index = 0;
  std::uint16_t weight = 0;
};
constexpr std::uint32_t kFullWeight = 256;

// The steps of an axis of `from` source pixels shown as `to` (a `to` below
// `from` is a plain smooth fit).
std::vector<AxisStep> SharpAxis(int from, int to);

class SharpScaler {
 public:
  // A source of `sw` x `sh` pixels shown as `dw` x `dh`.
  void SetSize(int sw, int sh, int dw, int dh);
  int width() const { return width_; }
  int height() const { return static_cast<int>(rows_.size()); }

  // Writes `part` (within width() x height()) of the scaled `source`, rows of
  // sw pixels, to `dest`: part's top left pixel there, its rows `destPitch`
  // pixels apart. Each source row is scaled across once, and each row of the
  // picture is a copy of one of those or the blend of two.
  void Scale(const std::uint32_t* source, const Rect& part, std::uint32_t* dest,
             std::ptrdiff_t destPitch);

 private:
  // Source row `row` scaled across part's columns, kept in one of two slots.
  const std::uint32_t* Across(const std::uint32_t* source, int row, const Rect& part);

  int sourceWidth_ = 0, width_ = 0;
  std::vector<AxisStep> rows_;
  std::vector<std::uint16_t> firsts_;  // each column's source pixel
  struct ColumnBlend {
    std::uint16_t column, index, weight;  // `index` and the next blended by `weight`
  };
  std::vector<ColumnBlend> blends_;    // the columns between two blocks, left to right
  std::vector<std::uint32_t> across_;  // two source rows scaled across part
  int acrossRow_[2] = {-1, -1};
};

}  // namespace desktop
