/*
 * Fetches the current language's texts on each call, draws them and fills numbers into their
 * formats.
 */
#include "screen_texts.h"

#include "graphics/font.h"
#include "runtime/conversions.h"

const texts::GameTexts& Texts() {
  return texts::CurrentGameTexts();
}

void DrawPlaced(const texts::Placed& placed, std::uint8_t colour) {
  DrawText(placed.text, placed.x, placed.y, colour);
}

Text Filled(const texts::Format& format, std::int32_t first) {
  return JoinText(JoinText(format.pieces[0], IntToText(first)), format.pieces[1]);
}

// The one-number form supplies pieces 0 and 1: 3 and 5 give "noch 3 von 5 Leben!".
Text Filled(const texts::Format& format, std::int32_t first, std::int32_t second) {
  return JoinText(JoinText(Filled(format, first), IntToText(second)), format.pieces[2]);
}
