/*
 * Redraws a two-word choice from its arguments alone, keeping no state between calls.
 */
#include "choice_pair.h"

#include "devices/keyboard_clock_speaker.h"
#include "screen_texts.h"

void DrawChoicePair(const texts::Placed& left, const texts::Placed& right, std::uint8_t selected,
                    std::uint8_t other, bool rightChosen) {
  ToneOn(rightChosen ? 500 : 200);
  DrawPlaced(left, rightChosen ? other : selected);
  // Must stay after the left word: drawing it is all that gives the first tone its length.
  ToneOn(rightChosen ? 200 : 500);
  DrawPlaced(right, rightChosen ? selected : other);
  ToneOff();
}
