/*
 * Runs the drawing primitives on a simulated VGA in mode 13h and checks what they leave behind.
 * One table of cases compares the whole 320 by 200 screen with a predicate, another compares the
 * bytes sent to the bank register at port 3CDh. The single tests at the end look at linear video
 * memory past the visible 64000 bytes, where bank changes and wrap-around show, and at how many
 * source bytes a picture copy reads. The fixture sets the mode first; a test that checks banks
 * then starts the port recording itself, just before it draws.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "graphics/draw.h"
#include "graphics/video.h"
#include "graphics_fixture.h"

namespace rotorflug::testing {
namespace {

// Must not be 0: the shape tests expect 0 in each pixel outside the shape, so ink of that value
// could not be told from the background.
constexpr std::uint8_t kInk = 42;

class DrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    SetVideoMode(0x13);
  }

  // Returns the recorded bank bytes in the order they were written. A read, a word access or
  // another port in the log also fails the test, so an operation expected to give an empty list
  // must leave the ports alone altogether.
  std::vector<std::uint8_t> BankWrites() {
    std::vector<std::uint8_t> banks;
    for (const auto& a : machine().portLog()) {
      EXPECT_TRUE(a.write && !a.word && a.port == 0x3CD)
          << "unexpected access to port " << std::hex << a.port;
      banks.push_back(static_cast<std::uint8_t>(a.value));
    }
    return banks;
  }
};

// Which pixels an operation sets: exactly these, and nothing else of the screen.
struct ShapeCase {
  std::string name;
  // Kept as a function because GoogleTest builds the cases before a fixture has set up the
  // machine; the drawing may run only inside the test body.
  std::function<void()> draw;
  std::function<bool(int x, int y)> inside;
};
// GoogleTest finds this by the namespace of its argument, so it has to stay beside the type;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class ShapeTest : public DrawTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, SetsExactlyItsPixels) {
  GetParam().draw();
  const auto screen = Screen();
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int want = GetParam().inside(x, y) ? kInk : 0;
      // The count goes up only for a wrong pixel, because && stops at a match. The first five are
      // reported one by one, the rest only counted, so a badly misplaced shape doesn't flood the
      // output.
      if (screen[y * 320 + x] != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{screen[y * 320 + x]};
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Both corners belong to the box: x from 5 to 10 is six pixels.
bool Box(int x, int y, int x1, int y1, int x2, int y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// The end conventions differ. HLine includes both ends in either direction, while VLine leaves out
// the larger one: 5 to 10 and 10 to 5 both set rows 5 to 9, yet 7 to 7 still sets one pixel.
// Rectangle and FillBox take the distance to the far edge, so width 5 at x = 10 reaches x = 15 and
// size 0 is one pixel. In the last case 65000 + 1000 is 464 in 16 bits, which is above the top
// row.
INSTANTIATE_TEST_SUITE_P(
    Primitives, ShapeTest,
    ::testing::Values(
        ShapeCase{"PutPixelTopLeft", [] { PutPixel(0, 0, kInk); },
                  [](int x, int y) { return x == 0 && y == 0; }},
        ShapeCase{"PutPixelBottomRight", [] { PutPixel(319, 199, kInk); },
                  [](int x, int y) { return x == 319 && y == 199; }},
        ShapeCase{"PutPixelBios", [] { PutPixelBios(100, 50, kInk); },
                  [](int x, int y) { return x == 100 && y == 50; }},
        ShapeCase{"HLineLeftToRight", [] { HLine(5, 10, 3, kInk); },
                  [](int x, int y) { return Box(x, y, 5, 3, 10, 3); }},
        ShapeCase{"HLineRightToLeft", [] { HLine(10, 5, 3, kInk); },
                  [](int x, int y) { return Box(x, y, 5, 3, 10, 3); }},
        ShapeCase{"HLineOnePixel", [] { HLine(7, 7, 3, kInk); },
                  [](int x, int y) { return x == 7 && y == 3; }},
        ShapeCase{"HLineWholeBottomRow", [] { HLine(0, 319, 199, kInk); },
                  [](int x, int y) { return y == 199 && x >= 0; }},
        ShapeCase{"HLineInBankRightToLeft", [] { HLineInBank(10, 5, 3, kInk); },
                  [](int x, int y) { return Box(x, y, 5, 3, 10, 3); }},
        ShapeCase{"HLineInBankOnePixel", [] { HLineInBank(300, 300, 150, kInk); },
                  [](int x, int y) { return x == 300 && y == 150; }},
        ShapeCase{"VLineStopsBeforeItsEnd", [] { VLine(4, 5, 10, kInk); },
                  [](int x, int y) { return Box(x, y, 4, 5, 4, 9); }},
        ShapeCase{"VLineUpward", [] { VLine(4, 10, 5, kInk); },
                  [](int x, int y) { return Box(x, y, 4, 5, 4, 9); }},
        ShapeCase{"VLineOnePixel", [] { VLine(4, 7, 7, kInk); },
                  [](int x, int y) { return x == 4 && y == 7; }},
        ShapeCase{"VLineWholeColumn", [] { VLine(319, 0, 200, kInk); },
                  [](int x, int y) { return x == 319 && y >= 0; }},
        ShapeCase{"RectangleOfSizeZero", [] { Rectangle(30, 40, 0, 0, kInk); },
                  [](int x, int y) { return x == 30 && y == 40; }},
        ShapeCase{
            "RectangleOutline", [] { Rectangle(10, 20, 5, 3, kInk); },
            [](int x, int y) { return Box(x, y, 10, 20, 15, 23) && !Box(x, y, 11, 21, 14, 22); }},
        ShapeCase{"RectangleAroundTheScreen", [] { Rectangle(0, 0, 319, 199, kInk); },
                  [](int x, int y) { return x == 0 || x == 319 || y == 0 || y == 199; }},
        ShapeCase{"FillBoxIncludesBothEnds", [] { FillBox(50, 60, 5, 8, kInk); },
                  [](int x, int y) { return Box(x, y, 50, 60, 55, 68); }},
        ShapeCase{"FillBoxOnePixel", [] { FillBox(3, 4, 0, 0, kInk); },
                  [](int x, int y) { return x == 3 && y == 4; }},
        ShapeCase{"FillBoxWholeScreen", [] { FillBox(0, 0, 319, 199, kInk); },
                  [](int, int) { return true; }},
        ShapeCase{"FillBoxBelowItsTopDrawsNothing", [] { FillBox(10, 65000, 3, 1000, kInk); },
                  [](int, int) { return false; }}),
    [](const auto& p) { return p.param.name; });

// The bank register around every banked operation; none for the others.
struct BankCase {
  std::string name;
  std::function<void()> draw;
  // Includes the closing write that puts bank 0 back.
  std::vector<std::uint8_t> banks;
};
void PrintTo(const BankCase& c, std::ostream* os) {
  *os << c.name;
}

class BankTest : public DrawTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(BankTest, WritesTheBankRegisterAsExpected) {
  StartRecording();
  GetParam().draw();
  EXPECT_EQ(BankWrites(), GetParam().banks);
}

const std::uint8_t kPicture[4] = {1, 2, 3, 4};

// Row 204 starts at 204 * 320 = 65280 and crosses into bank 1 at 65536, hence 0x00, 0x11 and the
// final 0x00. VLine selects a bank for each pixel, so three pixels make four writes. FillBox on
// row 65535 must also come to an end: a 16-bit row counter can never exceed that value.
INSTANTIATE_TEST_SUITE_P(
    Primitives, BankTest,
    ::testing::Values(
        BankCase{"PutPixel", [] { PutPixel(319, 199, kInk); }, {0x00, 0x00}},
        BankCase{"HLine", [] { HLine(0, 319, 199, kInk); }, {0x00, 0x00}},
        BankCase{
            "HLineAcrossTheBankBoundary", [] { HLine(0, 319, 204, kInk); }, {0x00, 0x11, 0x00}},
        BankCase{"VLineOncePerPixel", [] { VLine(8, 0, 3, kInk); }, {0x00, 0x00, 0x00, 0x00}},
        BankCase{"VLineAcrossTheBankBoundary",
                 [] { VLine(0, 204, 206, kInk); },
                 {0x00, 0x11, 0x00}},  // row 204 still in bank 0, row 205 in bank 1
        BankCase{"Rectangle",
                 [] { Rectangle(1, 1, 2, 1, kInk); },
                 {0, 0, 0, 0, 0, 0, 0, 0}},  // two lines, then two one-pixel columns
        BankCase{"FillBox", [] { FillBox(1, 1, 2, 1, kInk); }, {0, 0, 0, 0}},
        BankCase{"FillBoxOnTheLastRowEnds",
                 [] { FillBox(0, 65535, 0, 0, kInk); },
                 {0x2F, 0x00}},  // row 65535 lies in bank 319, 63 in 8 bits
        BankCase{"HLineInBank", [] { HLineInBank(0, 319, 100, kInk); }, {}},
        BankCase{"PutPicture", [] { PutPicture(0, 0, 2, 2, kPicture); }, {}},
        BankCase{"ClearScreen", [] { ClearScreen(); }, {}},
        BankCase{"PutPixelBios", [] { PutPixelBios(1, 1, kInk); }, {}}),
    [](const auto& p) { return p.param.name; });

// The nibbles are summed and cut to 8 bits: bank 16 gives 0x100 + 0x10 = 0x110, sent as 0x10. For
// 63 the sum 0x3F0 + 0x3F ends in 0x2F, where a bitwise OR would give 0xFF.
TEST_F(DrawTest, SelectBankPutsTheBankIntoBothNibbles) {
  StartRecording();
  for (std::uint16_t bank : {0, 1, 2, 15, 16}) SelectBank(bank);
  EXPECT_EQ(BankWrites(), (std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0xFF, 0x10}));
}

TEST_F(DrawTest, HLineAcrossTheBankBoundaryPlacesBothParts) {
  HLine(0, 319, 204, kInk);  // offsets 65280 ... 65599
  for (std::uint32_t a = 0; a < 64000; ++a) ASSERT_EQ(Linear(a), 0) << "visible offset " << a;
  int first = 0, second = 0;
  for (std::uint32_t a = 64000; a < 66000; ++a) {
    const bool set = Linear(a) == kInk;
    EXPECT_EQ(set, a >= 65280 && a < 65600) << "offset " << a;
    first += set && a < 65536;
    second += set && a >= 65536;
  }
  EXPECT_EQ(first, 256);
  EXPECT_EQ(second, 64);
  // Bank 0 must be selected again, since operations without bank handling, such as HLineInBank,
  // draw through whatever bank is left.
  EXPECT_EQ(machine().vga().bank(), 0);
}

TEST_F(DrawTest, HLineInBankWrapsInsideTheWindow) {
  HLineInBank(0, 319, 204, kInk);  // no bank handling: the part past FFFFh lands at 0000h
  // Going on past 65536 shows that nothing reached bank 1; the 64 wrapped pixels are 65600 -
  // 65536.
  for (std::uint32_t a = 0; a < 66000; ++a) {
    const bool set = (a >= 65280 && a < 65536) || a < 64;
    ASSERT_EQ(Linear(a), set ? kInk : 0) << "offset " << a;
  }
}

// A buffer whose last byte is followed by an unreadable page, so that reading
// one byte too many stops the test.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size) : size_(size) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the size up to whole pages and adds the guard page. With 4096-byte pages, 40960 bytes
    // take 10 + 1 pages and a single byte takes 1 + 1.
    span_ = (size + page_ - 1) / page_ * page_ + page_;
    void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On failure the base stays null and data() returns null, which the tests assert against
    // before using the buffer.
    if (m == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(m);
    if (mprotect(base_ + span_ - page_, page_, PROT_NONE) != 0) {
      munmap(base_, span_);
      base_ = nullptr;
    }
  }
  ~GuardedBuffer() {
    if (base_) munmap(base_, span_);
  }
  // A copy would unmap the same pages a second time.
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  // Placed against the end, not the start, of the readable pages, so that data() + size is the
  // first byte of the guard page.
  std::uint8_t* data() { return base_ ? base_ + span_ - page_ - size_ : nullptr; }

 private:
  std::size_t size_, page_ = 0, span_ = 0;
  std::uint8_t* base_ = nullptr;
};

TEST_F(DrawTest, PutPictureCoversItsAreaAndReadsExactlyItsBytes) {
  constexpr int w = 256, h = 160, x0 = 32, y0 = 20;
  GuardedBuffer buffer(w * h);
  std::uint8_t* pixels = buffer.data();
  ASSERT_NE(pixels, nullptr);
  // Values run from 1 to 251 and so never equal the background 0. As 256 is 5 more than 251, each
  // row starts 5 values further on, and a wrong row or stride shows up.
  for (int i = 0; i < w * h; ++i) pixels[i] = static_cast<std::uint8_t>(1 + i % 251);
  FillScreen13(0);

  PutPicture(x0, y0, w, h, pixels);  // a read past the last byte faults here

  const auto screen = Screen();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      const int want = inside ? pixels[(y - y0) * w + (x - x0)] : 0;
      ASSERT_EQ(screen[y * 320 + x], want) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST_F(DrawTest, PutPictureOfOnePixelReadsOneByte) {
  GuardedBuffer buffer(1);
  ASSERT_NE(buffer.data(), nullptr);
  buffer.data()[0] = 9;
  PutPicture(319, 199, 1, 1, buffer.data());
  EXPECT_EQ(Pixel13(319, 199), 9);
}

TEST_F(DrawTest, ClearScreenClearsTheScreenAndNothingBeyond) {
  // Linear offset a is plane a & 3 at address a >> 2, so 64001 is plane 1, address 16000. Filling
  // all 64 KB with a nonzero value makes both a missed byte and an overrun visible.
  for (std::uint32_t a = 0; a < 65536; ++a) machine().vga().setPlane(a & 3, a >> 2, 0xEE);
  ClearScreen();
  for (std::uint32_t a = 0; a < 65536; ++a) {
    ASSERT_EQ(Linear(a), a < 64000 ? 0 : 0xEE) << "offset " << a;
  }
}

TEST_F(DrawTest, SwapWordsExchanges) {
  std::uint16_t a = 1, b = 65535;
  SwapWords(a, b);
  EXPECT_EQ(a, 65535);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace rotorflug::testing
