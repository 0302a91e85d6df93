// Where the picture goes in the window: the monitor's 4:3 shape, centred,
// black borders around it.
#include "hosts/desktop/picture_rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace desktop {
namespace {

TEST(PictureRectTest, KeepsTheMonitorsShapeCentredWithBlackBorders) {
  struct Case {
    int w, h;
    bool integer;
    Rect want;
  } cases[] = {
      {960, 720, false, {0, 0, 960, 720}},        // the window at its start size
      {1280, 720, false, {160, 0, 960, 720}},     // wide: borders left and right
      {800, 1000, false, {0, 200, 800, 600}},     // tall: borders above and below
      {320, 240, true, {0, 20, 320, 200}},        // whole multiples: 1 x 1 fits
      {1600, 1200, true, {0, 0, 1600, 1200}},     // 5 x 6 blocks: exactly 4:3
      {1920, 1080, true, {320, 40, 1280, 1000}},  // 4 x 5: the biggest near 4:3
      {960, 720, true, {0, 60, 960, 600}},        // no near-4:3 blocks fit: 3 x 3
      {300, 150, true, {-10, -25, 320, 200}},     // smaller than the picture: centred
  };
  for (const Case& c : cases) {
    Rect r = PictureRect(c.w, c.h, c.integer);
    EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h << " integer " << c.integer;
  }
}

// Every pixel of the output is either the picture's or one border's, never
// both and never two borders': a window drawn border by border has no gap
// left undrawn and draws nothing twice.
TEST(PictureRectTest, BordersAndPictureCoverTheOutputOnce) {
  struct Case {
    const char* what;
    int w, h;
    bool integer;
  } cases[] = {
      {"exactly 4:3", 960, 720, false},
      {"wide", 1001, 700, false},
      {"tall", 641, 1000, false},
      {"whole blocks, borders all round", 1920, 1080, true},
      {"smaller than the picture", 300, 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect place = PictureRect(c.w, c.h, c.integer);
    std::vector<int> covered(static_cast<std::size_t>(c.w) * c.h, 0);
    auto cover = [&](const Rect& r) {
      for (int y = std::max(0, r.y); y < std::min(c.h, r.y + r.h); ++y) {
        for (int x = std::max(0, r.x); x < std::min(c.w, r.x + r.w); ++x) {
          ++covered[static_cast<std::size_t>(y) * c.w + x];
        }
      }
    };
    cover(place);
    for (const Rect& b : Borders(c.w, c.h, place)) {
      EXPECT_GE(b.w, 0);
      EXPECT_GE(b.h, 0);
      cover(b);
    }
    int wrong = 0;
    for (int n : covered) wrong += n != 1;
    EXPECT_EQ(wrong, 0) << "pixels drawn never or more than once";
  }
}

}  // namespace
}  // namespace desktop
