// The mouse driver's pointer under any motion the host reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/mouse_driver.h"

namespace {

using platform::MouseDriver;
using platform::MouseDriverKind;
using platform::MouseRegisters;

constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();

void SetRatio(MouseDriver& mouse, std::uint16_t mickeysPer8Pixels) {
  MouseRegisters r;
  r.ax = 0x000F;
  r.cx = r.dx = mickeysPer8Pixels;
  mouse.Call(r);
}

// However far one motion goes, the pointer stops at the limit it heads for,
// and the next small motion the other way moves it off that limit again.
TEST(MouseDriverTest, AHugeMotionEndsAtTheLimitItHeadsFor) {
  struct Case {
    std::uint16_t ratio;  // mickeys per 8 pixels
    std::int32_t mickeys;
    bool towardsMost;
  };
  const Case cases[] = {
      {8, 1 << 28, true},         {8, (1 << 28) + 12345, true},
      {8, kMost, true},           {8, -(1 << 28) - 1, false},
      {8, kLeast + 1, false},     {8, kLeast, false},
      {1, (1 << 28) - 1, true},  // the position steps alone exceed 32 bits
      {1, -(1 << 28) + 1, false}, {1, kMost, true},
      {1, kLeast, false},         {65535, kMost, true},
      {65535, kLeast, false},     {3, kMost, true},
      {3, kLeast, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.mickeys << " mickeys");
    MouseDriver mouse(MouseDriverKind::kComplete);
    SetRatio(mouse, c.ratio);
    mouse.Move(c.mickeys, c.mickeys);
    EXPECT_EQ(mouse.x(), c.towardsMost ? 639 : 0);
    EXPECT_EQ(mouse.y(), c.towardsMost ? 199 : 0);

    // One step of 8 positions back, whatever fraction the huge motion left.
    const std::int32_t back = c.towardsMost ? -2 * c.ratio : 2 * c.ratio;
    mouse.Move(back, back);
    EXPECT_NEAR(mouse.x(), c.towardsMost ? 639 - 16 : 16, 1);
    EXPECT_NEAR(mouse.y(), c.towardsMost ? 199 - 16 : 16, 1);
  }
}

}  // namespace
