// Rotorflug in the browser: the game on the emulated PC, with the page as its
// host. The level files are built into the page's file system at /data, the
// program's own directory; l.dat is kept there too and saved by the host. A
// recording replays from its own levels and table, in /replay.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/common/pc_keys.h"
#include "hosts/common/recording.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script.h"
#include "hosts/common/shipped_levels.h"
#include "hosts/web/page_bridge.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"
#include "texts/language.h"

namespace {

constexpr char kDataDir[] = "/data/";
constexpr char kReplayDir[] = "/replay";

int Refuse(const std::string& error) {
  rf_script_refused(error.c_str());
  return 2;
}

// What the German layout types lies in Latin-1; below 20h are control codes
// (§ comes as 15h), which fill no cell of a name.
void TellNameCharacters() {
  std::vector<std::int32_t> codes;
  for (char32_t c = 0x20; c < 0x100; ++c) {
    auto key = hosts::PcKeyForCharacter(c);
    if (key && key->character >= 0x20) codes.push_back(static_cast<std::int32_t>(c));
  }
  rf_name_characters(codes.data(), static_cast<std::int32_t>(codes.size()));
}

// The language the page starts the game in, as `--language CODE`: the
// player's choice there. German for none, or for a code this build does not know.
void UseLanguageOfPage(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--language") continue;
    if (auto language = texts::LanguageOfCode(argv[i + 1])) texts::SetLanguage(*language);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before the script: a recording replays in the language it names.
  UseLanguageOfPage(argc, argv);
  TellNameCharacters();
  hosts::Script script;
  // Bounded as a script file is: one too large is never copied in.
  if (std::int32_t size = rf_script_size(); size >= 0) {
    std::string error;
    auto copy = [size](char* buffer) { return rf_script_copy(buffer, size + 1) == size; };
    if (!hosts::LoadHandedScript(static_cast<std::uint64_t>(size), copy, "script", script, error)) {
      return Refuse(error);
    }
  }

  platform::MachineConfig config;
  config.programPath = std::string(kDataDir) + "rotorflug";
  std::int32_t table = rf_table_storage();
  if (script.recording) {
    // A recording plays from its own start, never from the player's table.
    hosts::RecordingStart start;
    std::string error;
    if (!hosts::ResolveRecordingStart(*script.recording, hosts::ShippedLevelFiles(), start,
                                      error)) {
      return Refuse("script: " + error);
    }
    // A directory of the replay's own, which the page never keeps.
    if (::mkdir(kReplayDir, 0700) != 0 && errno != EEXIST) {
      return Refuse(std::string("cannot make ") + kReplayDir + ": " + std::strerror(errno));
    }
    if (!hosts::LayOutRecordingStart(start, kReplayDir, config, error)) return Refuse(error);
    hosts::EndAsRecorded(script, config);
    table = 0;
  }

  hosts::RealTimeOptions options;
  options.pauseWhenAway = rf_pause_when_away() != 0;
  options.joystick = config.joystick;
  web::WebHost host(std::string(kDataDir) + "l.dat", options, (table & web::kTableSave) != 0);
  if ((table & web::kTableRestore) != 0) host.RestoreSavedFile();

  rf_begin();
  platform::Machine machine(config);
  machine.SetHost(&host);
  host.UseScript(script, machine);

  int code = hosts::RunProgram(machine, [] { RunGame(); }).code;
  host.Finish(machine, code);
  return code;
}
