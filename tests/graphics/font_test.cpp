/*
 * Checks the text drawing on the 320x200 screen of mode 13h by comparing whole pictures, so stray
 * pixels count as much as missing ones. The expected picture comes from BitmapFont through a
 * separately built table of glyph numbers, from shapes spelled out by hand, or from a second way
 * of drawing the same thing. Where nothing may be drawn, an empty port log is the proof, as each
 * pixel put costs port writes. The language is global state that decides which bytes have a glyph,
 * so tests that change it do so through a guard object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "graphics/assets/images.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "graphics_fixture.h"
#include "texts/language.h"

namespace rotorflug::testing {
namespace {

constexpr std::uint8_t kInk = 111;

class FontTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    SetVideoMode(0x13);
  }

  // The screen after drawing on a fresh black one.
  template <typename F>
  std::vector<std::uint8_t> Drawn(F&& draw) {
    // Clearing first keeps the pictures of successive calls in one test from mixing.
    ClearScreen();
    draw();
    return Screen();
  }
};

// The glyph every code page 437 byte should get, built from the character classes.
std::map<int, int> ExpectedGlyphs(texts::Language language = texts::Language::kGerman) {
  std::map<int, int> g;
  for (int c = 0; c < 26; ++c) {
    g['A' + c] = c;
    g['a' + c] = c;
  }
  for (int d = 0; d < 10; ++d) g['0' + d] = 35 + d;
  g[0x8E] = g[0x84] = 26;  // Ä ä
  g[0x99] = g[0x94] = 27;  // Ö ö
  g[0x9A] = g[0x81] = 28;  // Ü ü
  g[0xE1] = 29;            // ß
  g[','] = 30;
  g['.'] = 31;
  g['-'] = 32;
  g['!'] = 33;
  g['?'] = 34;
  if (language == texts::Language::kEnglish) {
    g['\''] = 45;
    g[':'] = 46;
    g['('] = 47;
    g[')'] = 48;
  }
  return g;
}

constexpr texts::Language kLanguages[] = {texts::Language::kGerman, texts::Language::kEnglish};

// The language of the game while a test runs, German again after it.
class InLanguage {
 public:
  explicit InLanguage(texts::Language l) { texts::SetLanguage(l); }
  ~InLanguage() { texts::SetLanguage(texts::kDefaultLanguage); }
};

// English's four extra glyphs are no character in German: a name typed with
// them draws empty cells there, as in the DOS program.
TEST_F(FontTest, GlyphIndexOfEveryByteInEachLanguage) {
  for (texts::Language l : kLanguages) {
    InLanguage language(l);
    const auto expected = ExpectedGlyphs(l);
    for (int c = 0; c < 256; ++c) {
      const auto it = expected.find(c);
      EXPECT_EQ(GlyphIndex(static_cast<std::uint8_t>(c)), it == expected.end() ? -1 : it->second)
          << texts::CodeOf(l) << ": character " << std::hex << c;
    }
  }
}

// FontTest already derives from the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in twice.
class EveryCharacterTest : public FontTest,
                           public ::testing::WithParamInterface<texts::Language> {};

TEST_P(EveryCharacterTest, DrawsItsGlyphColumnsTopBitFirst) {
  constexpr int x0 = 100, y0 = 50;
  InLanguage language(GetParam());
  const auto expected = ExpectedGlyphs(GetParam());
  for (int c = 0; c < 256; ++c) {
    const auto it = expected.find(c);
    machine().portLog().clear();
    // The recording also spans the clearing and the reading back in Drawn, so the count of port
    // writes below holds only while those two touch no port.
    machine().RecordPorts(true);
    const auto screen = Drawn([&] { DrawChar(static_cast<std::uint8_t>(c), x0, y0, kInk); });
    machine().RecordPorts(false);

    int set = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        bool want = false;
        if (it != expected.end() && x >= x0 && x < x0 + 5 && y >= y0 && y < y0 + 8) {
          // A glyph is five bytes, one per column from the left, with bit 7 as the top row. For
          // the comma, glyph 30, the pixel at (101, 57) is column 1, row 7: bit 0 of byte 151.
          want = (BitmapFont[it->second * 5 + (x - x0)] >> (7 - (y - y0))) & 1;
        }
        set += want;
        ASSERT_EQ(screen[y * 320 + x], want ? kInk : 0)
            << "character " << std::hex << c << std::dec << " at (" << x << ", " << y << ")";
      }
    }
    // Every set pixel is one PutPixel: the bank register twice.
    EXPECT_EQ(machine().portLog().size(), 2u * set) << "character " << std::hex << c;
    // A glyph of all zero bytes would match an empty screen and pass the comparison above.
    if (it != expected.end()) {
      EXPECT_GT(set, 0) << "empty glyph for " << std::hex << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryCharacterTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& p) { return std::string(texts::CodeOf(p.param)); });

// These shapes are written out because the test above takes its pixels from BitmapFont and would
// agree with a wrong table.
TEST_F(FontTest, GlyphShapes) {
  // I: a centre stroke with serifs, empty outer columns.
  auto screen = Drawn([] { DrawChar('I', 0, 0, kInk); });
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(screen[y * 320 + 0], 0);
    EXPECT_EQ(screen[y * 320 + 2], kInk);
    EXPECT_EQ(screen[y * 320 + 4], 0);
    EXPECT_EQ(screen[y * 320 + 1], (y == 0 || y == 7) ? kInk : 0);
  }
  // The comma: (x + 1, y + 7) and (x + 2, y + 6) only.
  screen = Drawn([] { DrawChar(',', 10, 20, kInk); });
  int set = 0;
  for (auto p : screen) set += p == kInk;
  // With exactly two inked pixels on the screen, finding both below rules out any other.
  EXPECT_EQ(set, 2);
  EXPECT_EQ(screen[27 * 320 + 11], kInk);
  EXPECT_EQ(screen[26 * 320 + 12], kInk);
  // T: the bar along the top row, the stem down the middle.
  screen = Drawn([] { DrawChar('T', 0, 0, kInk); });
  for (int x = 0; x < 5; ++x) EXPECT_EQ(screen[x], kInk);
  for (int y = 1; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(screen[y * 320 + x], x == 2 ? kInk : 0);
  }
}

// Two drawings that must give the same picture. They are kept as functions because the parameters
// are built before SetUp has a screen to draw on.
struct SameTextCase {
  std::string name;
  std::function<void()> a, b;
};
void PrintTo(const SameTextCase& c, std::ostream* os) {
  *os << c.name;
}

class SameTextTest : public FontTest, public ::testing::WithParamInterface<SameTextCase> {};

TEST_P(SameTextTest, DrawsTheSamePixels) {
  const auto a = Drawn(GetParam().a);
  const auto b = Drawn(GetParam().b);
  // Two blank screens would be equal too, so the first must show some ink.
  int inked = 0;
  for (auto p : a) inked += p != 0;
  EXPECT_GT(inked, 0);
  EXPECT_EQ(a, b);
}

// A character without a glyph still takes its cell of 6 pixels. In "(in Level 3): " from x 40 the
// parenthesis leaves 40 to 45 empty and the text starts at 46; this holds in German only, as
// English draws the parentheses and the colon.
INSTANTIATE_TEST_SUITE_P(
    Texts, SameTextTest,
    ::testing::Values(
        SameTextCase{"LowerCaseAsCapitals", [] { DrawText("leicht", 20, 30, kInk); },
                     [] { DrawText("LEICHT", 20, 30, kInk); }},
        SameTextCase{"UmlautsBothCases", [] { DrawText("\x84\x94\x81", 0, 0, kInk); },
                     [] { DrawText("\x8E\x99\x9A", 0, 0, kInk); }},
        SameTextCase{"BlankKeepsItsCell", [] { DrawText("New Game", 10, 10, kInk); },
                     [] {
                       DrawText("NEW", 10, 10, kInk);
                       // G is the character at index 4: 10 + 4 * 6 = 34.
                       DrawText("GAME", 34, 10, kInk);
                     }},
        SameTextCase{"ParenthesesAndColonsKeepTheirCells",
                     [] { DrawText("(in Level 3): ", 40, 100, kInk); },
                     [] { DrawText("IN LEVEL 3", 46, 100, kInk); }},
        SameTextCase{"EachCharacterSixPixelsOn", [] { DrawText("AB1", 200, 190, kInk); },
                     [] {
                       DrawChar('A', 200, 190, kInk);
                       DrawChar('B', 206, 190, kInk);
                       DrawChar('1', 212, 190, kInk);
                     }},
        SameTextCase{"PastTheRightEdgeOntoTheNextRow", [] { DrawText("I", 318, 10, kInk); },
                     [] {
                       PutPixel(319, 10, kInk);  // column 1; columns 2 and 3 go on row 11
                       PutPixel(319, 17, kInk);
                       // The stem is column 2, at x 320, which is x 0 one row down: its rows 0 to
                       // 7 land on 11 to 18.
                       for (int r = 0; r < 8; ++r) {
                         PutPixel(0, static_cast<std::uint16_t>(11 + r), kInk);
                       }
                       PutPixel(1, 11, kInk);
                       PutPixel(1, 18, kInk);
                     }}),
    [](const auto& p) { return p.param.name; });

TEST_F(FontTest, AGameTextEndsAfter255Characters) {
  StartRecording();
  DrawText(std::string(255, ' ') + "I", 0, 0, kInk);
  EXPECT_TRUE(machine().portLog().empty());
}

TEST_F(FontTest, The255thCharacterIsStillDrawn) {
  // 254 cells of 6 pixels: the character lands 1524 pixels on, row 4 at x 244.
  const auto a = Drawn([] { DrawText(std::string(254, ' ') + "I", 0, 0, kInk); });
  const auto b = Drawn([] { DrawChar('I', 244, 4, kInk); });
  EXPECT_EQ(a, b);
}

TEST_F(FontTest, TextIsTransparent) {
  // The box includes its far corner, so the loops below run to x 40 and y 20.
  FillBox(0, 0, 40, 20, 9);
  DrawText("I", 5, 5, 3);
  DrawText("-", 5, 5, 4);  // over the I: the bar crosses the stem
  const auto screen = Screen();
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 41; ++x) {
      int want = 9;
      const int cx = x - 5, cy = y - 5;
      if (cx >= 0 && cx < 5 && cy >= 0 && cy < 8) {
        if ((BitmapFont[8 * 5 + cx] >> (7 - cy)) & 1) want = 3;
        if ((BitmapFont[32 * 5 + cx] >> (7 - cy)) & 1) want = 4;
      }
      ASSERT_EQ(screen[y * 320 + x], want) << "(" << x << ", " << y << ")";
    }
  }
  // The loop would also pass if the two strokes never met; these fixed pixels make sure that they
  // do.
  EXPECT_EQ(screen[(5 + 4) * 320 + 5 + 2], 4);  // where the two cross, the later wins
  EXPECT_EQ(screen[(5 + 1) * 320 + 5 + 2], 3);  // the stem above the bar stays
}

TEST_F(FontTest, EmptyTextAndBlanksDrawNothing) {
  StartRecording();
  DrawText("", 10, 10, kInk);
  // The colon and parentheses draw nothing because the language is German here; the slash has no
  // glyph in either language.
  DrawText("   : ( ) /", 10, 10, kInk);
  EXPECT_TRUE(machine().portLog().empty());
  // A pixel written without touching a port would escape the log, so the screen is looked at as
  // well.
  for (auto p : Screen()) ASSERT_EQ(p, 0);
}

}  // namespace
}  // namespace rotorflug::testing
