/*
 * Replays one recording and reports the verdict as JSON and as an exit code. A recording that
 * fails to load fills in the same Verdict as a replay does, so the JSON is printed in both cases;
 * only conflicting options end the run without it.
 */
#include "verify.h"

#include "app/run.h"

namespace app {

using replay::Verdict;
using replay::VerdictJson;
using replay::VerifyLimits;
using replay::VerifyRecording;

int RunVerify(const Options& options, const std::function<void()>& game, std::ostream& out,
              std::ostream& err) {
  if (options.script || options.record || options.autopilot || options.trace || options.wav ||
      !options.screenshots.empty()) {
    err << "rotorflug: --verify replays a recording alone: no --script, --record, --autopilot "
           "or outputs with it\n";
    return kExitUsage;
  }
  hosts::Script script;
  std::string error;
  Verdict verdict;
  if (!hosts::LoadScript(*options.verify, script, error)) {
    verdict.problem = error;
  } else {
    VerifyLimits limits;
    if (options.maxTime) limits.virtualTime = *options.maxTime;
    verdict = VerifyRecording(script, *options.verify, game, limits);
  }
  out << VerdictJson(verdict);
  out.flush();
  if (verdict.verified) return 0;
  // A script's own errors name their file already, as --script shows them.
  const bool named = !verdict.replayed && verdict.problem.rfind("cannot read", 0) != 0;
  err << (named ? "" : "rotorflug: ") << verdict.problem << '\n';
  // A replay that ran but was not verified gives 1; a recording that was never replayed gives
  // kExitUsage.
  return verdict.replayed ? 1 : kExitUsage;
}

}  // namespace app
