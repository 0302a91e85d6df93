// The screens' texts and their places, from the table of the language the
// game runs in.
#pragma once

#include <cstdint>

#include "runtime/text.h"
#include "texts/game_texts.h"

const texts::GameTexts& Texts();

void DrawPlaced(const texts::Placed& placed, std::uint8_t colour);
// The format's pieces around the numbers, in decimal.
Text Filled(const texts::Format& format, std::int32_t first);
Text Filled(const texts::Format& format, std::int32_t first, std::int32_t second);
