// The language codes a recording, the settings file and --language share.
#include <gtest/gtest.h>

#include "texts/language.h"

namespace texts {
namespace {

TEST(Language, EveryLanguageRoundTripsThroughItsCodeAndNoOtherCodeIsOne) {
  for (Language l : {Language::kGerman, Language::kEnglish}) {
    EXPECT_EQ(LanguageOfCode(CodeOf(l)), l);
  }
  for (const char* code : {"", "DE", "de ", "english", "fr", "e"}) {
    EXPECT_FALSE(LanguageOfCode(code)) << code;
  }
  EXPECT_EQ(kDefaultLanguage, Language::kGerman);
}

}  // namespace
}  // namespace texts
