/*
 * Hands the run's retraces and trace lines to its outputs and gathers what goes wrong in one list.
 * Problems met during the run do not stop it; they wait in problems_ until Finish. Those that go
 * through Failed also set writeFailed_.
 */
#include "run_outputs.h"

#include <utility>

#include "platform/machine.h"

namespace outputs {

bool RunOutputs::OpenTrace(const std::string& path, std::string& error) {
  return trace_.Open(path, error);
}

bool RunOutputs::OpenWav(const std::string& path, std::string& error) {
  return sound_.Open(path, error);
}

void RunOutputs::AddScreenshot(const hosts::ScreenshotRequest& request) {
  screenshots_.Add(request);
}

void RunOutputs::OnRetrace(platform::Machine& machine, platform::Nanos time) {
  std::vector<std::string> problems;
  screenshots_.OnRetrace(machine, time, problems);
  for (std::string& p : problems) Failed(std::move(p));
  sound_.OnRetrace(time);
}

void RunOutputs::OnTrace(std::string_view line) {
  std::string error;
  if (!trace_.Write(line, error)) Failed(error);
}

// Sound is closed at the machine's present time, then the trace; a failure of one does not keep
// the other from being closed.
std::vector<std::string> RunOutputs::Finish(platform::Machine& machine) {
  std::string error;
  if (!sound_.Close(machine.Now(), error)) Failed(error);
  error.clear();
  if (!trace_.Close(error)) Failed(error);
  // Screenshots not reached are said, but lose no output that was asked to be written.
  screenshots_.Finish(problems_);
  // The swap leaves problems_ empty, so no problem is handed over twice.
  std::vector<std::string> problems;
  problems.swap(problems_);
  return problems;
}

void RunOutputs::Failed(std::string problem) {
  problems_.push_back(std::move(problem));
  writeFailed_ = true;
}

}  // namespace outputs
