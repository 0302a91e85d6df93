/*
 * Holds the process's one language setting and translates between languages and their codes.
 */
#include "language.h"

#include <atomic>

namespace texts {

namespace {

// Atomic, so one thread may set it while others read; the relaxed order covers this value alone.
std::atomic<Language> current{kDefaultLanguage};

}  // namespace

std::string_view CodeOf(Language language) {
  return language == Language::kEnglish ? "en" : "de";
}

std::optional<Language> LanguageOfCode(std::string_view code) {
  if (code == "de") return Language::kGerman;
  if (code == "en") return Language::kEnglish;
  // The match is exact, so "EN" ends here too.
  return std::nullopt;
}

std::string_view KnownLanguageCodes() {
  return "de, en";
}

void SetLanguage(Language language) {
  current.store(language, std::memory_order_relaxed);
}

Language CurrentLanguage() {
  return current.load(std::memory_order_relaxed);
}

}  // namespace texts
