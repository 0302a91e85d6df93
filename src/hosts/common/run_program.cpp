/*
 * Runs a game with the machine attached and turns its return, its ProgramEnd or the time limit
 * into a ProgramResult. The signal handler only sets a flag, which RunProgram reads once the game
 * is over.
 */
#include "run_program.h"

#include <signal.h>

#include <csignal>
#include <string>

#include "platform/pc.h"

namespace hosts {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void NoteStopSignal(int signal) {
  stopSignal = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() {
  return stopSignal;
}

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
    // Other exceptions go on to the caller with the machine detached and no exit line traced.
    pc::Attach(nullptr);
    throw;
  }
  // A noted signal outranks the game's own code and the time limit's: SIGTERM, 15, gives 143,
  // while `timedOut` stays as set.
  if (StopSignal() != 0) result.code = ExitCodeOfSignal(StopSignal());
  machine.Trace("\"event\":\"exit\",\"code\":" + std::to_string(result.code));
  pc::Attach(nullptr);
  return result;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace hosts
