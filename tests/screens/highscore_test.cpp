/*
 * Plays the high-score screen with a lost game's score and queued keys, then compares the table in
 * memory, the bytes of l.dat and the picture with expected values. Scores and keys are set up
 * before the screen runs, because it takes its input from the machine's queue while it is running.
 * The parameterised suites cover ranking, name entry and a file rewritten during the entry; the
 * single tests cover drawing, damaged, absent or read-only files and a game that is not over.
 * HighScoreTable is global and keeps its rows from one run of the screen to the next within a
 * test.
 */
#include "screens/highscore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "platform/host.h"
#include "screens_fixture.h"

namespace rotorflug::testing {
namespace {

// The length is given because the name contains zero bytes: built from the bare literal, the
// string would stop at the first one and have 7 characters instead of 10.
const std::string kTalvoro("Talvoro\0\0\0", 10);

// Rows stand in falling order of score. The name has to be exactly ten characters long, since
// Encode writes it without a length or an end mark.
struct Row {
  std::string name;  // ten characters
  std::uint16_t score;
  bool operator==(const Row&) const = default;
};
using Table = std::vector<Row>;

// The table a test finds in memory before any file or game has changed it. It copies kTalvoro and
// so must stay below it: initialisers in one source file run from top to bottom.
const Table kBuiltIn = {
    {kTalvoro, 3000}, {kTalvoro, 2900}, {kTalvoro, 2800}, {kTalvoro, 2500}, {kTalvoro, 1000}};

// l.dat as the game writes it: ten name bytes moved by NameByteOffset, then
// the score, low byte first.
Bytes Encode(const Table& table) {
  Bytes b;
  for (const Row& row : table) {
    // The cast keeps the low eight bits, so a character that passes 255 when moved wraps round
    // instead of failing.
    for (char c : row.name) b.push_back(static_cast<std::uint8_t>(c + NameByteOffset));
    // 2600 is 0x0A28 and is stored as 0x28, 0x0A. With the name that makes 12 bytes a row and 60
    // for a table of five.
    b.push_back(static_cast<std::uint8_t>(row.score));
    b.push_back(static_cast<std::uint8_t>(row.score >> 8));
  }
  return b;
}

Table InMemory() {
  Table t;
  for (const HighScoreEntry& e : HighScoreTable) t.push_back({e.name, e.score});
  return t;
}

// Fills a typed name with blanks to ten cells: "Ada" gets seven. More than ten characters are not
// allowed, as the unsigned subtraction would wrap to a huge count.
std::string Padded(const std::string& typed) {
  return typed + std::string(10 - typed.size(), ' ');
}

class HighScoreTest : public ScreensTest {
 protected:
  // A game lost with `score` points; keys typed 100 ms apart once the screen is up.
  void LoseWith(std::int32_t score, const std::vector<InputEvent>& keys = {}) {
    GameState.score = score;
    GameState.lives = 0;
    SetVideoMode(0x13);
    std::int64_t ms = 500;
    // The loop works on copies and overwrites their time, so the 0 in the key constants and in
    // Typed is only a placeholder. The first key comes at 600 ms, the second at 700 ms.
    for (InputEvent e : keys) {
      e.time = At(ms += 100);
      machine().QueueInput(e);
    }
  }
  // The result is -1 when the screen returns to its caller. The read-only test expects 5 instead,
  // the number of the runtime error that ends the program there.
  int Run() {
    return RunProgram([] { HighScoreScreen(); });
  }
};

std::vector<InputEvent> Typed(const std::string& text) {
  std::vector<InputEvent> keys;
  // All characters, Enter included, get the same scan code, so these keys are told apart by their
  // character alone. The cast turns '\x81' into 129 even where char is signed.
  for (char c : text) keys.push_back(InputEvent::Key(0, static_cast<std::uint8_t>(c), 0x10));
  return keys;
}

struct Ranking {
  const char* what;
  // Wider than the 16 bits of a table row, so that a case can pass 70000.
  std::int32_t score;
  std::string typed;  // ends with Enter when a name is asked for
  Table table;
};

class RankingTest : public HighScoreTest, public ::testing::WithParamInterface<Ranking> {};

TEST_P(RankingTest, PlacesTheScoreAndWritesTheWholeTable) {
  const Ranking& r = GetParam();
  LoseWith(r.score, Typed(r.typed));

  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(Traced("highscore"));
  for (std::size_t e = 0; e < 5; ++e) {
    EXPECT_EQ(HighScoreTable[e].name, r.table[e].name) << "entry " << e + 1;
    EXPECT_EQ(HighScoreTable[e].score, r.table[e].score) << "entry " << e + 1;
  }
  // Checked for the score that is not entered as well: the screen writes all five rows even when
  // none of them changed.
  EXPECT_EQ(ReadFile("l.dat"), Encode(r.table));
  // A finished write must leave no second file beside l.dat.
  EXPECT_FALSE(Exists("l.dat.new"));
}

// 2600 falls between 2800 and 2500, takes row 4 and pushes out the 1000. A score equal to a row
// goes below it, so 2500 takes row 5, while 1000 has no row left and no name is asked for. 70000
// is held at 65535; cutting it to 16 bits would leave 4464.
INSTANTIATE_TEST_SUITE_P(HighScore, RankingTest,
                         ::testing::Values(Ranking{"rank_4",
                                                   2600,
                                                   "Ada\r",
                                                   {{kTalvoro, 3000},
                                                    {kTalvoro, 2900},
                                                    {kTalvoro, 2800},
                                                    {Padded("Ada"), 2600},
                                                    {kTalvoro, 2500}}},
                                           Ranking{"equal_to_entry_4_ranks_below_it",
                                                   2500,
                                                   "Bo\r",
                                                   {{kTalvoro, 3000},
                                                    {kTalvoro, 2900},
                                                    {kTalvoro, 2800},
                                                    {kTalvoro, 2500},
                                                    {Padded("Bo"), 2500}}},
                                           Ranking{"equal_to_entry_5_is_not_entered", 1000, "",
                                                   kBuiltIn},
                                           Ranking{"rank_1",
                                                   5000,
                                                   "Cy\r",
                                                   {{Padded("Cy"), 5000},
                                                    {kTalvoro, 3000},
                                                    {kTalvoro, 2900},
                                                    {kTalvoro, 2800},
                                                    {kTalvoro, 2500}}},
                                           Ranking{"above_16_bits_is_kept_as_65535",
                                                   70000,
                                                   "Max\r",
                                                   {{Padded("Max"), 65535},
                                                    {kTalvoro, 3000},
                                                    {kTalvoro, 2900},
                                                    {kTalvoro, 2800},
                                                    {kTalvoro, 2500}}}),
                         WhatName());

// Keys in the name entry: printable ones fill the cells, Backspace steps back
// but never before the first cell, every other key steps on.
struct NameEntry {
  const char* what;
  std::vector<InputEvent> keys;
  std::string name;
};

class NameEntryTest : public HighScoreTest, public ::testing::WithParamInterface<NameEntry> {};

TEST_P(NameEntryTest, StoresTheNameAsTyped) {
  // 5000 beats every built-in row, so the typed name lands in entry 0 and at the start of the
  // file.
  LoseWith(5000, GetParam().keys);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(HighScoreTable[0].name, GetParam().name);
  // Esc in the name entry ends only the entry; it must not count as a wish to leave the game.
  EXPECT_FALSE(GameState.quitRequested);
  Bytes file = ReadFile("l.dat");
  ASSERT_EQ(file.size(), 60u);
  for (std::size_t c = 0; c < 10; ++c) {
    EXPECT_EQ(file[c], static_cast<std::uint8_t>(GetParam().name[c] + NameByteOffset));
  }
}

std::vector<InputEvent> Repeated(InputEvent key, int times) {
  return std::vector<InputEvent>(static_cast<std::size_t>(times), key);
}
// The first list is taken by value because the second is appended to it; the caller's list stays
// as it was.
std::vector<InputEvent> Then(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const InputEvent kBackspaceKey = InputEvent::Key(0, kBackspace, kScanBackspace);
const InputEvent kTabKey = InputEvent::Key(0, kTab, kScanTab);
// This key and the next share a scan code and differ only in the character, 0xE0 or 0. Both must
// step on without leaving a character in the cell.
const InputEvent kGreyArrowKey = InputEvent::Key(0, 0xE0, kScanRight);
const InputEvent kKeypadArrowKey = InputEvent::Key(0, 0, kScanRight);
const InputEvent kEnterKey = InputEvent::Key(0, kEnter, kScanEnter);
const InputEvent kFunctionKey = InputEvent::Key(0, 0, 0x3B);
const InputEvent kEscKey = InputEvent::Key(0, kEsc, kScanEsc);

// The entry has ten cells and ends when the tenth is passed, whether by a character or by a step.
// So the Z after ten tabs and the k of "abcdefghijk" arrive too late. In "arrows_step_over_a_cell"
// A fills cell 1, two arrows pass cells 2 and 3, and B lands in cell 4.
INSTANTIATE_TEST_SUITE_P(
    HighScore, NameEntryTest,
    ::testing::Values(
        NameEntry{"backspace_at_the_first_cell", Then({kBackspaceKey}, Typed("A\r")), Padded("A")},
        NameEntry{"backspace_replaces", Then(Typed("AB"), Then({kBackspaceKey}, Typed("C\r"))),
                  Padded("AC")},
        NameEntry{"ten_tabs_end_the_entry", Then(Repeated(kTabKey, 10), Typed("Z\r")), Padded("")},
        NameEntry{"ten_function_keys_end_the_entry", Repeated(kFunctionKey, 10), Padded("")},
        NameEntry{"ten_keypad_arrows_end_the_entry", Repeated(kKeypadArrowKey, 10), Padded("")},
        NameEntry{"ten_grey_arrows_end_the_entry", Repeated(kGreyArrowKey, 10), Padded("")},
        NameEntry{"arrows_step_over_a_cell",
                  Then(Typed("A"), Then({kGreyArrowKey, kKeypadArrowKey}, Typed("B\r"))),
                  "A  B      "},
        NameEntry{"tab_skips_a_cell", Then(Typed("A"), Then({kTabKey}, Typed("B\r"))),
                  "A B       "},
        NameEntry{"esc_keeps_what_was_typed", Then(Typed("Ab"), {kEscKey}), Padded("Ab")},
        NameEntry{"ten_characters_end_without_enter", Typed("abcdefghijk"), "abcdefghij"},
        NameEntry{"umlauts_are_kept", Typed("J\x81rgen\r"), Padded("J\x81rgen")}),
    WhatName());

TEST_F(HighScoreTest, TheCodeOfTheGreyArrowsTypedWithAltIsACharacter) {
  // The character is the same 0xE0 that a grey arrow sends, but the scan code is 0. Only that scan
  // code tells the letter from the arrow, so a check of the character alone would lose it.
  LoseWith(5000, Then(Typed("A"), {InputEvent::Key(0, 0xE0, 0), kEnterKey}));
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(HighScoreTable[0].name, "A\xE0        ");
}

TEST_F(HighScoreTest, ShowsTheFrameTheTableAndTheTypedName) {
  // 2600 takes row 4, so the typed name is shown among rows that were there before.
  LoseWith(2600, Typed("Ada\r"));
  EXPECT_EQ(Run(), -1);
  Screen shown = Shown();

  // The bands: dark at the outer edge, bright in the middle ring, and the bar.
  EXPECT_EQ(Pixel(shown, 40, 0), 118);
  EXPECT_EQ(Pixel(shown, 280, 199), 118);
  EXPECT_EQ(Pixel(shown, 44, 100), 122);
  EXPECT_EQ(Pixel(shown, 48, 8), 126);
  EXPECT_EQ(Pixel(shown, 56, 16), 118);
  // This point and the next lie one pixel outside and inside the frame, which fixes its width at
  // 17 pixels, from 40 to 56.
  EXPECT_EQ(Pixel(shown, 39, 100), 0);
  EXPECT_EQ(Pixel(shown, 57, 17), 0);
  EXPECT_EQ(Pixel(shown, 150, 124), 0);
  EXPECT_EQ(Pixel(shown, 150, 125), 118);
  EXPECT_EQ(Pixel(shown, 150, 133), 126);
  EXPECT_EQ(Pixel(shown, 150, 141), 118);
  EXPECT_EQ(Pixel(shown, 150, 142), 0);
  EXPECT_EQ(Pixel(shown, 55, 125), 119);  // the bar meets the frame
  EXPECT_EQ(Pixel(shown, 56, 125), 118);

  Screen expected = Drawn([] {
    DrawText("Bestenliste", 119, 25, 113);
    const std::uint16_t scores[] = {3000, 2900, 2800, 2600, 2500};
    for (int e = 1; e <= 5; ++e) {
      // Rows 1 to 5 start at y = 51, 66, 81, 96 and 111. Row 4 has its name drawn separately at
      // 96, because a typed name keeps colour 107 while its score has the colour of the others.
      auto y = static_cast<std::uint16_t>(36 + 15 * e);
      if (e != 4) DrawText("Talvoro", 109, y, 113);
      DrawText(std::to_string(scores[e - 1]), 181, y, 113);
    }
    DrawText("Ada", 109, 96, 107);
  });
  EXPECT_EQ(Region(shown, 100, 25, 230, 119), Region(expected, 100, 25, 230, 119));

  // A credit line of 19 cells in yellow where the ticker will run.
  Screen credit = Region(shown, 94, 148, 214, 155);
  // Counting lit pixels keeps an empty line from passing, since black alone would satisfy the
  // colour check.
  int lit = 0;
  for (std::uint8_t p : credit) {
    EXPECT_TRUE(p == 0 || p == 116);
    lit += p == 116;
  }
  EXPECT_GT(lit, 0);
  // Nineteen cells of six pixels from x = 100 end at 213, which makes 214 the first column past
  // them.
  for (int y = 148; y < 156; ++y) EXPECT_EQ(Pixel(shown, 214, y), 0);  // inside 19 cells
}

TEST_F(HighScoreTest, ReadsTheTableFromTheFile) {
  // These rows differ from the built-in ones, so the result can only be right if the file was
  // read. 6500 goes between 7000 and 6000, and the last row drops out.
  const Table file = {{Padded("Eins"), 9000},
                      {Padded("Zwei"), 8000},
                      {Padded("Drei"), 7000},
                      {Padded("Vier"), 6000},
                      {Padded("F\x81nf"), 5000}};
  WriteFile("l.dat", Encode(file));
  LoseWith(6500, Typed("Neu\r"));

  EXPECT_EQ(Run(), -1);
  const Table after = {{Padded("Eins"), 9000},
                       {Padded("Zwei"), 8000},
                       {Padded("Drei"), 7000},
                       {Padded("Neu"), 6500},
                       {Padded("Vier"), 6000}};
  EXPECT_EQ(ReadFile("l.dat"), Encode(after));
}

TEST_F(HighScoreTest, AScoreAbove16BitsRanksByItsFullValue) {
  const Table file = {{Padded("Max"), 65535},
                      {kTalvoro, 3000},
                      {kTalvoro, 2900},
                      {kTalvoro, 2800},
                      {kTalvoro, 2500}};
  WriteFile("l.dat", Encode(file));
  // Capped before ranking, 70000 would equal the 65535 in row 1 and go below it. It has to be
  // compared in full and capped only when stored, which leaves two rows of 65535 with the new one
  // on top.
  LoseWith(70000, Typed("Neu\r"));

  EXPECT_EQ(Run(), -1);
  const Table after = {{Padded("Neu"), 65535},
                       {Padded("Max"), 65535},
                       {kTalvoro, 3000},
                       {kTalvoro, 2900},
                       {kTalvoro, 2800}};
  EXPECT_EQ(ReadFile("l.dat"), Encode(after));
  Screen expected = Drawn([] { DrawText("65535", 181, 51, 113); });
  EXPECT_EQ(Region(Shown(), 181, 51, 220, 58), Region(expected, 181, 51, 220, 58));
}

TEST_F(HighScoreTest, AShortFileLeavesTheTableInMemoryAndIsWrittenWhole) {
  // 30 bytes are two and a half rows. None of them may reach the table, not even the two complete
  // rows.
  WriteFile("l.dat", Bytes(30, 0x55));
  // 100 is below the last row, so no name is asked for and no keys are needed.
  LoseWith(100);

  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(machine().ConsoleOutput(), "");
  EXPECT_EQ(InMemory(), kBuiltIn);
  EXPECT_EQ(ReadFile("l.dat"), Encode(kBuiltIn));
}

TEST_F(HighScoreTest, TheTableOfAnEarlierGameStaysWhenTheFileIsGone) {
  LoseWith(5000, Typed("Eva\r"));
  EXPECT_EQ(Run(), -1);
  // With the file gone, the second run can know of Eva only from the table in memory. 4000 then
  // ranks below her 5000 and above the 3000.
  std::filesystem::remove(PathOf("l.dat"));
  LoseWith(4000, Typed("Udo\r"));
  EXPECT_EQ(Run(), -1);
  const Table after = {{Padded("Eva"), 5000},
                       {Padded("Udo"), 4000},
                       {kTalvoro, 3000},
                       {kTalvoro, 2900},
                       {kTalvoro, 2800}};
  EXPECT_EQ(ReadFile("l.dat"), Encode(after));
}

TEST_F(HighScoreTest, AReadOnlyFileEndsTheGameAtTheWriteAndStaysIntact) {
  // The last row is 5500, so 5000 would not rank at all in this table. Finding it in row 1 shows
  // that the built-in table was used.
  const Table file = {{Padded("Eins"), 9000},
                      {Padded("Zwei"), 8000},
                      {Padded("Drei"), 7000},
                      {Padded("Vier"), 6000},
                      {Padded("F\x81nf"), 5500}};
  const Bytes old = Encode(file);
  WriteFile("l.dat", old);
  ShareFiles("l.dat");
  LoseWith(5000, Typed("Neu\r"));

  // The outcome is a number so that the same checks serve both runs: 1 for a wrong first row, 2
  // for a wrong exit code, 3 for a wrong message, 0 when all hold.
  auto play = [&]() -> int {
    int code = Run();
    // The file's contents are not used: 5000 tops the built-in table.
    if (HighScoreTable[0].name != Padded("Neu") || HighScoreTable[0].score != 5000) return 1;
    if (code != 5) return 2;
    if (machine().ConsoleOutput().rfind("Runtime error 005 at ", 0) != 0) return 3;
    return 0;
  };
  // A player, then whoever runs the tests: root too, as the mode alone makes
  // the file read-only.
  int asPlayer = RunUnprivileged(play);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(ReadFile("l.dat"), old);
  EXPECT_FALSE(Exists("l.dat.new"));
  // Skipping comes last, so the direct run and the checks on the files count even where no
  // unprivileged user is available.
  if (asPlayer == kCannotDropPrivileges) GTEST_SKIP() << "no unprivileged user to test with";
  EXPECT_EQ(asPlayer, 0);
}

// Runs `meanwhile` once, at the first wait after the high-score screen has
// begun: in the name entry, when the table has been read and shown.
class MeanwhileHost : public platform::Host {
 public:
  explicit MeanwhileHost(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
  void OnRetrace(platform::Machine&, Nanos) override {}
  Nanos Idle(platform::Machine&, Nanos until) override {
    // The exchange empties meanwhile_ before the call, so a wait inside the callback cannot start
    // it again. The empty function is also what Ran() looks for.
    if (onScreen_ && meanwhile_) std::exchange(meanwhile_, nullptr)();
    return until;
  }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view line) override {
    // Once set, the flag stays set; later trace lines do not clear it.
    onScreen_ = onScreen_ || line.find("\"highscore\"") != std::string_view::npos;
  }
  bool Ran() const { return onScreen_ && !meanwhile_; }

 private:
  std::function<void()> meanwhile_;
  bool onScreen_ = false;
};

// Another copy of the game wrote l.dat while this one's name was typed:
// nothing it wrote is lost, and this game's entry ranks into its table.
struct Meanwhile {
  const char* what;
  std::optional<Table> before;  // l.dat when the screen reads it; none: no file
  Table written;                // l.dat as the other copy left it
  std::int32_t score;
  std::string typed;
  Table expected;
};

class MeanwhileTest : public HighScoreTest, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(MeanwhileTest, TheEntryRanksIntoTheTableTheOtherCopyWrote) {
  const Meanwhile& p = GetParam();
  if (p.before) WriteFile("l.dat", Encode(*p.before));
  bool tableShown = false;
  MeanwhileHost host([&] {
    // Row 1 of the table has to be drawn already when the callback runs. This shows that l.dat is
    // replaced after the screen has read it, not before.
    Screen rowOne = Region(Shown(), 100, 51, 230, 58);
    tableShown = std::count(rowOne.begin(), rowOne.end(), 113) > 0;
    WriteFile("l.dat", Encode(p.written));
  });
  machine().SetHost(&host);
  LoseWith(p.score, Typed(p.typed));

  EXPECT_EQ(Run(), -1);
  machine().SetHost(nullptr);
  EXPECT_TRUE(host.Ran());
  EXPECT_TRUE(tableShown);
  EXPECT_EQ(ReadFile("l.dat"), Encode(p.expected));
  // The whole directory is listed, so a leftover under whatever name is noticed, not just
  // l.dat.new.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"l.dat"});
}

const Table kFive = {{Padded("Eins"), 9000},
                     {Padded("Zwei"), 8000},
                     {Padded("Drei"), 7000},
                     {Padded("Vier"), 6000},
                     {Padded("F\x81nf"), 5000}};

// In the first case 6500 would be fourth in the table read at the start, but Anna's 8500 moves it
// to fifth. In the third case all five rows beat 6500, so the file stays as the other copy wrote
// it although a name was typed. In the last case there is no file at first, and Bo's 2700 still
// ranks above Ada's 2600.
INSTANTIATE_TEST_SUITE_P(
    HighScore, MeanwhileTest,
    ::testing::Values(
        Meanwhile{"an_entry_above_this_one",
                  kFive,
                  {kFive[0], {Padded("Anna"), 8500}, kFive[1], kFive[2], kFive[3]},
                  6500,
                  "Neu\r",
                  {kFive[0], {Padded("Anna"), 8500}, kFive[1], kFive[2], {Padded("Neu"), 6500}}},
        Meanwhile{"an_equal_score_stays_above_this_one",
                  kFive,
                  {kFive[0], kFive[1], kFive[2], {Padded("Anna"), 6500}, kFive[3]},
                  6500,
                  "Neu\r",
                  {kFive[0], kFive[1], kFive[2], {Padded("Anna"), 6500}, {Padded("Neu"), 6500}}},
        Meanwhile{"entries_that_push_this_one_out",
                  kFive,
                  {{Padded("A"), 9900},
                   {Padded("B"), 9800},
                   {Padded("C"), 9700},
                   {Padded("D"), 9600},
                   {Padded("E"), 9500}},
                  6500,
                  "Neu\r",
                  {{Padded("A"), 9900},
                   {Padded("B"), 9800},
                   {Padded("C"), 9700},
                   {Padded("D"), 9600},
                   {Padded("E"), 9500}}},
        Meanwhile{
            "the_first_file_made_by_the_other_copy",
            std::nullopt,
            {kBuiltIn[0], kBuiltIn[1], kBuiltIn[2], {Padded("Bo"), 2700}, kBuiltIn[3]},
            2600,
            "Ada\r",
            {kBuiltIn[0], kBuiltIn[1], kBuiltIn[2], {Padded("Bo"), 2700}, {Padded("Ada"), 2600}}}),
    WhatName());

TEST_F(HighScoreTest, DoesNothingWhileTheGameGoesOn) {
  // 5000 would take row 1 if the game were lost. With lives left, the screen must return before it
  // traces, draws, ranks or writes.
  GameState.score = 5000;
  GameState.lives = 2;
  SetVideoMode(0x13);
  Key(100, 'A', 0x1E);
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(Exists("l.dat"));
  EXPECT_FALSE(Traced("highscore"));
  EXPECT_EQ(Shown(), Screen(320 * 200, 0));
  EXPECT_EQ(HighScoreTable[0].score, 3000);
}

}  // namespace
}  // namespace rotorflug::testing
