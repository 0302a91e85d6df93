// Rotorflug in the browser: the game on the emulated PC, with the page as its
// host. The level files are built into the page's file system at /data, the
// program's own directory; l.dat is kept there too and saved by the host.
#include <cstdlib>
#include <string>

#include "game/main_sequence.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script.h"
#include "hosts/web/page_bridge.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"

namespace {

constexpr char kDataDir[] = "/data/";

}  // namespace

int main() {
  hosts::RealTimeOptions options;
  options.pauseWhenAway = rf_pause_when_away() != 0;
  std::int32_t table = rf_table_storage();
  web::WebHost host(std::string(kDataDir) + "l.dat", options, (table & web::kTableSave) != 0);
  if ((table & web::kTableRestore) != 0) host.RestoreSavedFile();

  hosts::Script script;
  if (char* text = rf_script_text()) {
    std::string error;
    bool ok = hosts::ParseScript(text, "script", script, error);
    std::free(text);
    if (!ok) {
      rf_console(("rotorflug: " + error + "\n").c_str());
      rf_finished(2);
      return 2;
    }
  }

  platform::MachineConfig config;
  config.programPath = std::string(kDataDir) + "rotorflug";
  platform::Machine machine(config);
  machine.SetHost(&host);
  host.UseScript(script, machine);

  int code = hosts::RunProgram(machine, [] { RunGame(); }).code;
  host.Finish(machine, code);
  return code;
}
