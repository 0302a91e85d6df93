#include "texts/game_texts.h"

namespace texts {

namespace {

// The game's own texts, as the DOS program drew and wrote them. Its font has
// no parentheses: they stay empty cells in German.
constexpr GameTexts kGerman{
    .levelFileDidNotOpen = {{"Fehler beim \x99"
                             "ffnen von Leveldatei ",
                             " aufgetreten!"}},
    .badLevelFile = {{"Fehlerhafte Leveldatei ", "!"}},
    .prompt = {"Maus- oder Joystickbutton dr\x81"
               "cken!",
               40, 10},
    .calibration = {"Kalibrierung!", 110, 40},
    .calibrationHelp = {"nach links und rechts, dann in der Mitte Feuer!", 20, 53},
    .badCalibration = "Fehlerhafte Kalibrierung!",
    .handling = {"Steuerung", 80, 40},
    .hard = {"schwer", 145, 40},
    .easy = {"leicht", 190, 40},
    .points = {{{"", " Punkte!"}}, 125, 20},
    .allDone = {"Du hast alles geschafft!", 95, 120},
    .livesLeft = {{{"noch ", " von ", " Leben!"}}, 105, 40},
    .nextLevel = {{{"(in Level ", ")"}}, 120, 60},
    .heading = {"Bestenliste", 119, 25},
    .creditLine = {"Rotorflug - 6 Level", 100, 148},
    .credits =
        "      Rotorflug - sechs Level, f\x81nf Leben, ein Hubschrauber. Steuern mit Maus "
        "oder Joystick. Viel Gl\x81"
        "ck!    ",
    .newGame = {"New Game", 100, 168},
    .exit = {"EXIT", 180, 168},
};

// The same screens in English, each text centred where the German one is
// centred. The font draws its apostrophe, colon and parentheses in English.
constexpr GameTexts kEnglish{
    .levelFileDidNotOpen = {{"Error opening level file ", "!"}},
    .badLevelFile = {{"Bad level file ", "!"}},
    .prompt = {"Press mouse or joystick button!", 49, 10},
    .calibration = {"Calibration!", 113, 40},
    .calibrationHelp = {"Left and right, then fire in the middle!", 41, 53},
    .badCalibration = "Calibration failed!",
    .handling = {"Handling", 96, 40},
    .hard = {"hard", 154, 40},
    .easy = {"easy", 186, 40},
    .points = {{{"Score: ", ""}}, 128, 20},
    .allDone = {"You've done it all!", 110, 120},
    .livesLeft = {{{"", " of ", " lives left!"}}, 108, 40},
    .nextLevel = {{{"(on level ", ")"}}, 120, 60},
    .heading = {"High Scores", 119, 25},
    .creditLine = {"Rotorflug: 6 levels", 100, 148},
    .credits =
        "      Rotorflug - six levels, five lives, one helicopter. Steer with the mouse or a "
        "joystick. Good luck!    ",
    .newGame = {"New Game", 100, 168},
    .exit = {"EXIT", 180, 168},
};

// The lengths the screens rely on, in every language.
constexpr bool HasTheScreensLengths(const GameTexts& t) {
  return t.credits.size() == kCreditsLength && t.credits.substr(0, 6) == "      " &&
         t.creditLine.text.size() == kCreditLineLength;
}
static_assert(HasTheScreensLengths(kGerman) && HasTheScreensLengths(kEnglish));

}  // namespace

const GameTexts& GameTextsIn(Language language) {
  return language == Language::kEnglish ? kEnglish : kGerman;
}

}  // namespace texts
