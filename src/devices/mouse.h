// The mouse through the resident INT 33h driver.
#pragma once

#include <cstdint>

bool MouseDetect();
bool MouseReset();
void MouseState(std::int16_t& x, std::int16_t& y, bool& left, bool& right);
bool MouseLeftButton();
void MouseSetPosition(std::int16_t x, std::int16_t y);
void MouseSetRange(std::int16_t xmin, std::int16_t ymin, std::int16_t xmax, std::int16_t ymax);
void MouseSetRatio(std::uint16_t horizontal, std::uint16_t vertical);
