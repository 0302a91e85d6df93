/*
 * Computes where the picture and the black strips around it lie, as plain arithmetic on sizes
 * without any SDL call.
 */
#include "picture_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/vga.h"

namespace desktop {

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

}  // namespace

Rect PictureRect(int w, int h, bool integerScale) {
  int pw = 0, ph = 0;
  if (integerScale) {
    // The biggest blocks whose shape is within a tenth of the monitor's; when
    // none is, the shape nearest to it.
    const double tolerance = std::log(1.1);
    // At least 1, so a window smaller than the picture still gets a rectangle, which then
    // overhangs it.
    int maxKx = std::max(1, w / kWidth), maxKy = std::max(1, h / kHeight);
    double bestError = 0.0;
    long bestArea = -1;
    bool bestOk = false;
    for (int kx = 1; kx <= maxKx; ++kx) {
      for (int ky = 1; ky <= maxKy; ++ky) {
        double aspect = (kWidth * kx) / static_cast<double>(kHeight * ky);
        double error = std::fabs(std::log(aspect * 3.0 / 4.0));
        bool ok = error <= tolerance;
        long area = static_cast<long>(kWidth * kx) * (kHeight * ky);
        bool better = bestArea < 0 || (ok && !bestOk) || (ok && bestOk && area > bestArea) ||
                      (!ok && !bestOk &&
                       (error < bestError - 1e-9 || (error < bestError + 1e-9 && area > bestArea)));
        if (better) {
          bestError = error;
          bestArea = area;
          bestOk = ok;
          pw = kWidth * kx;
          ph = kHeight * ky;
        }
      }
    }
  } else {
    pw = w;
    ph = w * 3 / 4;
    // 1920 x 1080 would need 1440 lines, so the height decides: 1440 x 1080.
    if (ph > h) {
      ph = h;
      pw = h * 4 / 3;
    }
  }
  return Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// The side strips are only as high as the picture, so they do not overlap the other two.
std::array<Rect, 4> Borders(int w, int h, const Rect& place) {
  return {{{0, 0, w, std::max(0, place.y)},
           {0, place.y + place.h, w, std::max(0, h - place.y - place.h)},
           {0, place.y, std::max(0, place.x), place.h},
           {place.x + place.w, place.y, std::max(0, w - place.x - place.w), place.h}}};
}

}  // namespace desktop
