/*
 * Builds each note as a new string from one of two constant tables, picked by the language set at
 * the moment of the call. A note already returned keeps its wording when the language changes
 * later. The tables carry the blanks around the inserted parts, so the joining code adds none of
 * its own there.
 */
#include "texts/host_texts.h"

#include "texts/language.h"

namespace texts {

namespace {

struct HostTexts {
  std::string_view soundOff;
  std::string_view volume;  // then the percentage and " %"
  std::string_view screenshotSaved;
  std::string_view screenshotNotSaved;
  std::string_view pause;
  std::string_view settingsFile;  // then the file's name
  std::string_view oneLine, lines;
  std::string_view withoutEffect;
};

// The initialisers must keep the order of the struct's fields; one left out would compile as an
// empty text.
constexpr HostTexts kGerman{
    .soundOff = "Ton aus",
    .volume = "Lautst\u00e4rke: ",
    .screenshotSaved = "Bildschirmfoto gespeichert: ",
    .screenshotNotSaved = "Bildschirmfoto nicht gespeichert: ",
    .pause = "Pause",
    .settingsFile = "Einstellungsdatei ",
    .oneLine = "eine Zeile",
    .lines = " Zeilen",
    .withoutEffect = " ohne Wirkung, dort gelten die Vorgaben",
};

constexpr HostTexts kEnglish{
    .soundOff = "Sound off",
    .volume = "Volume: ",
    .screenshotSaved = "Screenshot saved: ",
    .screenshotNotSaved = "Screenshot not saved: ",
    .pause = "Paused",
    .settingsFile = "Settings file ",
    .oneLine = "one line",
    .lines = " lines",
    .withoutEffect = " had no effect, the defaults apply there",
};

const HostTexts& Current() {
  // Every value but kEnglish gets the German table.
  return CurrentLanguage() == Language::kEnglish ? kEnglish : kGerman;
}

std::string Joined(std::string_view a, std::string_view b) {
  // The copy comes first because a string can be appended to and a string_view cannot.
  std::string s(a);
  s += b;
  return s;
}

}  // namespace

std::string SoundOffNote() {
  return std::string(Current().soundOff);
}

std::string VolumeNote(int percent) {
  return Joined(Current().volume, std::to_string(percent) + " %");
}

std::string ScreenshotSavedNote(std::string_view file) {
  return Joined(Current().screenshotSaved, file);
}

std::string ScreenshotNotSavedNote(std::string_view why) {
  return Joined(Current().screenshotNotSaved, why);
}

std::string PauseNote() {
  return std::string(Current().pause);
}

std::string SettingsWithoutEffectNote(std::string_view file, std::size_t lines) {
  const HostTexts& t = Current();
  // Only 1 takes the fixed wording: in English 0 gives "0 lines" and 1 gives "one line".
  const std::string count =
      lines == 1 ? std::string(t.oneLine) : std::to_string(lines) + std::string(t.lines);
  return Joined(t.settingsFile, file) + ": " + count + std::string(t.withoutEffect);
}

}  // namespace texts
