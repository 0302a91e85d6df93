// The game's texts in every language fit the screen where the game draws
// them, in characters the font has, at the lengths the screens rely on.
#include "screens/screen_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/font.h"
#include "texts/game_texts.h"

namespace rotorflug::testing {
namespace {

using texts::Language;

constexpr Language kLanguages[] = {Language::kGerman, Language::kEnglish};

// The language of the game while the test runs, German again after it.
class InLanguage {
 public:
  explicit InLanguage(Language l) { texts::SetLanguage(l); }
  ~InLanguage() { texts::SetLanguage(texts::kDefaultLanguage); }
};

struct Drawn {
  const char* what;
  std::string text;  // with the widest numbers the game shows there
  int x, y;
};

// Every text a screen draws, as wide as it gets: a score of ten digits, one
// digit for lives and levels.
std::vector<Drawn> DrawnTexts(const texts::GameTexts& t) {
  auto placed = [](const char* what, const texts::Placed& p) {
    return Drawn{what, std::string(p.text), p.x, p.y};
  };
  return {
      placed("prompt", t.prompt),
      placed("calibration", t.calibration),
      placed("calibrationHelp", t.calibrationHelp),
      placed("handling", t.handling),
      placed("hard", t.hard),
      placed("easy", t.easy),
      {"points", Filled(t.points.format, 2147483647), t.points.x, t.points.y},
      placed("allDone", t.allDone),
      {"livesLeft", Filled(t.livesLeft.format, 4, 5), t.livesLeft.x, t.livesLeft.y},
      {"nextLevel", Filled(t.nextLevel.format, 6), t.nextLevel.x, t.nextLevel.y},
      placed("heading", t.heading),
      placed("creditLine", t.creditLine),
      placed("newGame", t.newGame),
      placed("exit", t.exit),
  };
}

TEST(ScreenTextsTest, EveryTextFitsTheScreenInCharactersTheFontDraws) {
  for (Language l : kLanguages) {
    InLanguage language(l);
    SCOPED_TRACE(std::string(texts::CodeOf(l)));
    for (const Drawn& d : DrawnTexts(Texts())) {
      SCOPED_TRACE(d.what);
      ASSERT_FALSE(d.text.empty());
      // The last cell's blank column may fall off the right edge.
      EXPECT_LE(d.x + static_cast<int>(kTextCellWidth * d.text.size()) - 1, 320) << d.text;
      EXPECT_LE(d.y + 8, 200);
      for (char c : d.text) {
        // The DOS program's font has no parentheses: "(in Level 2)" shows blanks there.
        const bool germanBlank = l == Language::kGerman && (c == '(' || c == ')');
        EXPECT_TRUE(c == ' ' || germanBlank || GlyphIndex(static_cast<std::uint8_t>(c)) >= 0)
            << "'" << c << "' in " << d.text;
      }
    }
  }
}

TEST(ScreenTextsTest, TheTickerAndTheCreditLineHaveTheirLengths) {
  for (Language l : kLanguages) {
    InLanguage language(l);
    const texts::GameTexts& t = Texts();
    SCOPED_TRACE(std::string(texts::CodeOf(l)));
    ASSERT_EQ(t.credits.size(), 108u);
    EXPECT_EQ(t.credits.substr(0, 6), "      ");
    EXPECT_NE(t.credits[6], ' ');
    for (char c : t.credits) {
      EXPECT_TRUE(c == ' ' || GlyphIndex(static_cast<std::uint8_t>(c)) >= 0) << c;
    }
    EXPECT_EQ(t.creditLine.text.size(), 19u);
  }
}

}  // namespace
}  // namespace rotorflug::testing
