// Any bytes as a level in either form, text or .lev. A level that one reader
// accepts holds codes 0..3 in 11 to 200 rows with the start cells free, and it
// comes back the same through the other form; a refusal is one line naming
// the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "autopilot/level_text.h"
#include "fuzz_check.h"

namespace {

void CheckLevel(const autopilot::Level& level) {
  FUZZ_CHECK(level.rows.size() >= autopilot::kMinLevelRows);
  FUZZ_CHECK(level.rows.size() <= autopilot::kMaxLevelRows);
  for (const autopilot::LevelRow& row : level.rows) {
    for (std::uint8_t code : row) FUZZ_CHECK(code < autopilot::kCellChars.size());
  }
  FUZZ_CHECK(level.rows.front()[7] == 0 && level.rows.front()[8] == 0);

  std::string error;
  const std::string text = autopilot::FormatLevelText(level);
  std::optional<autopilot::Level> fromText = autopilot::ParseLevelText(text, "again.txt", error);
  FUZZ_CHECK(fromText && fromText->rows == level.rows);
  const std::string bytes = autopilot::LevelBytes(level);
  FUZZ_CHECK(bytes.size() == level.rows.size() * autopilot::kLevelColumns);
  std::optional<autopilot::Level> fromBytes = autopilot::ParseLevelBytes(bytes, "again.lev", error);
  FUZZ_CHECK(fromBytes && fromBytes->rows == level.rows);
}

void CheckRefusal(const std::string& error, std::string_view fileName) {
  FUZZ_CHECK(error.rfind(std::string(fileName) + ":", 0) == 0);
  FUZZ_CHECK(error.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (std::optional<autopilot::Level> level = autopilot::ParseLevelText(input, "fuzz.txt", error)) {
    CheckLevel(*level);
  } else {
    CheckRefusal(error, "fuzz.txt");
  }
  error.clear();
  if (std::optional<autopilot::Level> level =
          autopilot::ParseLevelBytes(input, "fuzz.lev", error)) {
    CheckLevel(*level);
    FUZZ_CHECK(autopilot::LevelBytes(*level) == input);
  } else {
    CheckRefusal(error, "fuzz.lev");
  }
  return 0;
}
