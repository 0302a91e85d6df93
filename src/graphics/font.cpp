#include "font.h"

#include "draw.h"
#include "graphics/assets/images.h"
#include "runtime/conversions.h"
#include "texts/language.h"

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;

// Code page 437 letters outside A..Z that the font knows.
constexpr std::uint8_t kUpperAUmlaut = 0x8E, kLowerAUmlaut = 0x84;
constexpr std::uint8_t kUpperOUmlaut = 0x99, kLowerOUmlaut = 0x94;
constexpr std::uint8_t kUpperUUmlaut = 0x9A, kLowerUUmlaut = 0x81;
constexpr std::uint8_t kSharpS = 0xE1;

}  // namespace

int GlyphIndex(std::uint8_t character) {
  // Only a..z are folded; the lower-case umlauts have their own codes below.
  character = UpCaseChar(character);
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= '0' && character <= '9') return 35 + (character - '0');
  switch (character) {
    case kUpperAUmlaut:
    case kLowerAUmlaut:
      return 26;
    case kUpperOUmlaut:
    case kLowerOUmlaut:
      return 27;
    case kUpperUUmlaut:
    case kLowerUUmlaut:
      return 28;
    case kSharpS:
      return 29;
    case ',':
      return 30;
    case '.':
      return 31;
    case '-':
      return 32;
    case '!':
      return 33;
    case '?':
      return 34;
    default:
      break;
  }
  // English needs four characters more. The game's own German draws them,
  // and whatever else a player types into a name, as empty cells.
  if (texts::CurrentLanguage() == texts::Language::kEnglish) {
    switch (character) {
      case '\'':
        return 45;
      case ':':
        return 46;
      case '(':
        return 47;
      case ')':
        return 48;
      default:
        break;
    }
  }
  return -1;  // the blank and everything else: an empty cell
}

void DrawChar(std::uint8_t character, std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  const int glyph = GlyphIndex(character);
  if (glyph < 0) return;
  for (int c = 0; c < kGlyphWidth; ++c) {
    const std::uint8_t column = BitmapFont[kGlyphWidth * glyph + c];
    // Bit 7 is the top row. Clear bits leave the background as it is.
    for (int r = kGlyphHeight - 1; r >= 0; --r) {
      if (column & (0x80 >> r)) {
        PutPixel(static_cast<std::uint16_t>(x + c), static_cast<std::uint16_t>(y + r), colour);
      }
    }
  }
}

void DrawText(std::string_view text, std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  // A game text holds at most 255 characters.
  if (text.size() > kMaxTextLength) text = text.substr(0, kMaxTextLength);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto cellX = static_cast<std::uint16_t>(x + i * kTextCellWidth);
    DrawChar(static_cast<std::uint8_t>(text[i]), cellX, y, colour);
  }
}
