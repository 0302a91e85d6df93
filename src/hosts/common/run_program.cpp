#include "run_program.h"

#include <string>

#include "platform/pc.h"

namespace hosts {

ProgramResult RunProgram(platform::Machine& machine, const std::function<void()>& game) {
  ProgramResult result;
  pc::Attach(&machine);
  try {
    game();
  } catch (const platform::ProgramEnd& end) {
    result.code = end.code;
  } catch (const platform::TimeLimitReached&) {
    result.code = kExitTimeLimit;
    result.timedOut = true;
  } catch (...) {
    pc::Attach(nullptr);
    throw;
  }
  machine.Trace("\"event\":\"exit\",\"code\":" + std::to_string(result.code));
  pc::Attach(nullptr);
  return result;
}

}  // namespace hosts
