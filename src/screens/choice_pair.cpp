/*
 * Stateless drawing for the menu and the handling prompt, which call it only when the chosen side
 * changes.
 */
#include "choice_pair.h"

#include "devices/keyboard_clock_speaker.h"
#include "graphics/font.h"

void DrawChoicePair(std::string_view left, std::uint16_t leftX, std::string_view right,
                    std::uint16_t rightX, std::uint16_t y, std::uint8_t selected,
                    std::uint8_t other, bool rightChosen) {
  ToneOn(rightChosen ? 500 : 200);
  DrawText(left, leftX, y, rightChosen ? other : selected);
  ToneOn(rightChosen ? 200 : 500);
  DrawText(right, rightX, y, rightChosen ? selected : other);
  // Without this the second tone would sound on after the return.
  ToneOff();
}
