// The monitor converts a picture only when the card shows another one.
#include <gtest/gtest.h>

#include "hosts/common/monitor.h"
#include "platform/vga.h"

namespace {

TEST(MonitorTest, ConvertsOnlyAChangedPictureInTheHostsByteOrder) {
  platform::Vga vga;
  vga.SetMode(0x13);
  vga.WriteCpu(1, 4);  // pixel 1: colour 4, the standard palette's red (42, 0, 0)
  hosts::Monitor xrgb(hosts::PixelOrder::kXrgb), rgba(hosts::PixelOrder::kRgbaBytes);
  EXPECT_TRUE(xrgb.Update(vga, 0));
  EXPECT_TRUE(rgba.Update(vga, 0));
  EXPECT_EQ(xrgb.pixels()[1], 0xFFAA0000u);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rgba.pixels().data()) + 4;
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[3], 0xFF);

  EXPECT_FALSE(xrgb.Update(vga, 0));  // nothing changed
  vga.WriteDacWriteIndex(4);          // the colour, not the memory, changes
  for (std::uint8_t c : {0, 63, 0}) vga.WriteDacData(c);
  EXPECT_TRUE(xrgb.Update(vga, 0));
  EXPECT_EQ(xrgb.pixels()[1], 0xFF00FF00u);
  EXPECT_TRUE(xrgb.Update(vga, 1));  // another start address: the picture moves
  EXPECT_FALSE(xrgb.Update(vga, 1));
  xrgb.Forget();  // a new screen takes it whole
  EXPECT_TRUE(xrgb.Update(vga, 1));
}

}  // namespace
