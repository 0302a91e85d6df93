/*
 * Picks two kinds of event out of the trace and keeps their numbers; a later event of the same
 * kind replaces the earlier.
 */
#include "game_reports.h"

#include "hosts/common/trace_reader.h"

namespace app {

void GameReports::Take(std::string_view traceLine) {
  const std::string_view event = hosts::TraceField(traceLine, "event");
  if (event == "levelFile" && hosts::TraceField(traceLine, "fault") == "open") {
    levelFileNotOpened = static_cast<int>(hosts::TraceNumber(traceLine, "level"));
  } else if (event == "runtimeError") {
    runtimeError = static_cast<int>(hosts::TraceNumber(traceLine, "code"));
  }
}

}  // namespace app
