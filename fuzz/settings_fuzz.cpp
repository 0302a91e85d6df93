// Any settings file: every value read lies in its range, every warning names
// the file, and the window's size put into the text reads back as that size
// (and puts nothing more in when put in again).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "fuzz_check.h"
#include "texts/language.h"

namespace {

bool KnownKey(const std::string& name) {
  return name == "Left" || name == "Left Ctrl";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  app::HostSettings s = app::ParseSettings(text, "f.conf", KnownKey, warnings);
  if (s.scale) FUZZ_CHECK(*s.scale >= 1 && *s.scale <= 16);
  if (s.volume) FUZZ_CHECK(*s.volume >= 0 && *s.volume <= 100);
  if (s.width) FUZZ_CHECK(*s.width >= 100 && *s.width <= 16384);
  if (s.height) FUZZ_CHECK(*s.height >= 100 && *s.height <= 16384);
  for (const auto* key : {&s.stickLeft, &s.stickRight, &s.button1, &s.button2}) {
    if (*key) FUZZ_CHECK(KnownKey(**key));
  }
  if (s.language) FUZZ_CHECK(texts::LanguageOfCode(*s.language).has_value());
  for (const std::string& w : warnings) FUZZ_CHECK(w.rfind("f.conf:", 0) == 0);

  // What the window writes back when it closes, written twice, is the same
  // text as written once.
  const std::vector<app::SettingLine> kept = app::WindowSizeLines(640, 480, 2);
  const std::string once = app::WithSettings(text, kept, false);
  FUZZ_CHECK(app::WithSettings(once, kept, false) == once);
  std::vector<std::string> again;
  app::HostSettings sized = app::ParseSettings(once, "f.conf", KnownKey, again);
  FUZZ_CHECK(sized.width == 640 && sized.height == 480);
  return 0;
}
