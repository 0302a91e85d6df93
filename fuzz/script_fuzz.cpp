// Any text as an input script: it parses, or it fails with one line naming
// the file and the line. A parsed script is in time order and never reaches
// past the latest time a script may name by more than its typing. Its events
// then play the game from its start for a few virtual seconds, as
// `--headless --script` would, so that whatever the script does reaches the
// start-up screen, the title and the first level.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_pc.h"
#include "game/main_sequence.h"
#include "hosts/common/script.h"

namespace {

// The start-up choice, the title and the first seconds of play.
constexpr platform::Nanos kPlayTime = 6 * platform::kSecond;

void Play(const hosts::Script& script) {
  // Without an event in time the game plays as with none: nothing to learn.
  if (script.events.empty() || script.events.front().time >= kPlayTime) return;
  fuzz::ClearScratchDir();
  fuzz::FreshPc pc(kPlayTime);
  pc.ReadLevelsFrom(ROTORFLUG_FUZZ_LEVELS);
  for (const platform::InputEvent& e : script.events) {
    if (e.time >= kPlayTime) break;
    pc.machine().QueueInput(e);
  }
  pc.Run([] { RunGame(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hosts::Script script;
  std::string error;
  if (hosts::ParseScript(text, "fuzz.txt", script, error)) {
    platform::Nanos previous = 0;
    for (const platform::InputEvent& e : script.events) {
      FUZZ_CHECK(e.time >= previous);
      FUZZ_CHECK(e.time >= 0);
      previous = e.time;
    }
    for (const hosts::ScreenshotRequest& s : script.screenshots) {
      FUZZ_CHECK(s.time >= 0 && s.time <= hosts::kLatestScriptTime);
      FUZZ_CHECK(!s.file.empty());
    }
    Play(script);
  } else {
    FUZZ_CHECK(error.rfind("fuzz.txt:", 0) == 0);
    FUZZ_CHECK(error.find('\n') == std::string::npos);
    FUZZ_CHECK(script.events.empty() && script.screenshots.empty());
  }

  // The quoting of outside text for messages: one line, bounded.
  const std::string quoted = hosts::QuoteForMessage(text);
  for (char c : quoted) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FUZZ_CHECK(quoted.size() <= 2 + 3 + 40 * 4);

  // A time on its own.
  if (std::optional<platform::Nanos> t = hosts::ParseTime(text)) FUZZ_CHECK(*t >= 0);
  return 0;
}
