// The languages the game's texts come in. German is the game's own and the
// default everywhere; English is a choice of the player's, named by a
// recording so that its replay shows the same texts.
#pragma once

#include <optional>
#include <string_view>

namespace texts {

enum class Language { kGerman, kEnglish };

constexpr Language kDefaultLanguage = Language::kGerman;

// The code a recording, the settings file and --language use: "de" or "en".
std::string_view CodeOf(Language language);
// The language of a code, or nothing for one this program does not know.
std::optional<Language> LanguageOfCode(std::string_view code);
// The codes known, for messages: "de, en".
std::string_view KnownLanguageCodes();

// The language the program's texts are in. The game, like the DOS program,
// is one per process: whoever starts a game sets its language first.
void SetLanguage(Language language);
Language CurrentLanguage();

}  // namespace texts
