// Any command line's --data-dir, program path and installed level directory,
// with any HOME and XDG_DATA_HOME: where the game's files are sought is found
// or refused with one line, the place it finds names l.dat, and every line
// about it (the levels sought, a table that cannot be kept) is one line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_location.h"
#include "fuzz_check.h"

namespace {

bool OneLine(const std::string& text) {
  return text.find('\n') == std::string::npos && text.find('\r') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Five fields, parted by NUL bytes; a field that is missing is not given.
  std::vector<std::optional<std::string>> fields(5);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (auto& field : fields) {
    if (rest.empty()) break;
    const std::size_t end = rest.find('\0');
    field = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  const std::optional<std::string>& dataDir = fields[0];
  const std::string executable = fields[1].value_or("/usr/games/rotorflug");
  const std::string installed = fields[2].value_or("../share/games/rotorflug");
  const std::optional<std::string> xdg = fields[3], home = fields[4];
  const app::Environment env = [&](const char* name) -> const char* {
    const std::string_view n = name;
    if (n == "XDG_DATA_HOME") return xdg ? xdg->c_str() : nullptr;
    if (n == "HOME") return home ? home->c_str() : nullptr;
    return nullptr;
  };
  app::DataPlace place;
  std::string error;
  if (!app::FindDataPlace(dataDir, executable, installed, env, place, error)) {
    FUZZ_CHECK(!error.empty() && OneLine(error));
    return 0;
  }
  FUZZ_CHECK(!place.programPath.empty());
  FUZZ_CHECK(!place.searched.empty());
  FUZZ_CHECK(OneLine(app::MissingLevelsLine(place)));
  FUZZ_CHECK(OneLine(app::WhyTheTableCannotBeKept(place)));
  if (place.homeless) FUZZ_CHECK(!app::WhyTheTableCannotBeKept(place).empty());
  return 0;
}
