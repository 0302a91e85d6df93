// The window's notes in each language, with the file, the reason and the
// numbers where they belong.
#include "texts/host_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "texts/language.h"

namespace texts {
namespace {

TEST(HostTexts, EachNoteInEachLanguage) {
  struct Case {
    Language language;
    std::string soundOff, volume, saved, notSaved, pause, oneLine, lines;
  };
  // The expected texts hold the same arguments that the calls below pass: 70, /p/a.png, disk full
  // and /c/r.conf.
  const Case cases[] = {
      {Language::kGerman, "Ton aus", "Lautst\u00e4rke: 70 %",
       "Bildschirmfoto gespeichert: /p/a.png", "Bildschirmfoto nicht gespeichert: disk full",
       "Pause", "Einstellungsdatei /c/r.conf: eine Zeile ohne Wirkung, dort gelten die Vorgaben",
       "Einstellungsdatei /c/r.conf: 3 Zeilen ohne Wirkung, dort gelten die Vorgaben"},
      {Language::kEnglish, "Sound off", "Volume: 70 %", "Screenshot saved: /p/a.png",
       "Screenshot not saved: disk full", "Paused",
       "Settings file /c/r.conf: one line had no effect, the defaults apply there",
       "Settings file /c/r.conf: 3 lines had no effect, the defaults apply there"},
  };
  for (const Case& c : cases) {
    // The note functions take no language, so it has to be set before they are called.
    SetLanguage(c.language);
    // Adds the language code to each failure, since both rounds fail on the same lines.
    SCOPED_TRACE(std::string(CodeOf(c.language)));
    EXPECT_EQ(SoundOffNote(), c.soundOff);
    EXPECT_EQ(VolumeNote(70), c.volume);
    EXPECT_EQ(ScreenshotSavedNote("/p/a.png"), c.saved);
    EXPECT_EQ(ScreenshotNotSavedNote("disk full"), c.notSaved);
    EXPECT_EQ(PauseNote(), c.pause);
    // A count of 1 takes the singular wording, with the number as a word; 3 takes the plural with
    // the digit.
    EXPECT_EQ(SettingsWithoutEffectNote("/c/r.conf", 1), c.oneLine);
    EXPECT_EQ(SettingsWithoutEffectNote("/c/r.conf", 3), c.lines);
  }
  // The language outlives this test, so it is put back for others in the same process. A failed
  // EXPECT does not return early, so this still runs.
  SetLanguage(kDefaultLanguage);
}

}  // namespace
}  // namespace texts
