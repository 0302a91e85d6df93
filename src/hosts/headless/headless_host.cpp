/*
 * Turns what the emulated machine does into files and console text. OpenTrace, OpenWav and
 * AddScreenshot set up the outputs, the On... callbacks fill them during the run, and Finish
 * completes them. Retraces drive both pictures and sound: screenshots that have come due are
 * written, and with a WAV open the speaker's timeline is rendered a chunk at a time. A write that
 * fails during the run does not stop it; its message waits in problems_ for Finish.
 */
#include "headless_host.h"

#include <algorithm>
#include <cerrno>

#include "hosts/common/printable.h"
#include "hosts/headless/png_writer.h"
#include "platform/machine.h"

namespace headless {

using platform::Nanos;

HeadlessHost::HeadlessHost(std::ostream& console)
    : console_(console), picture_(std::make_unique<platform::Picture>()) {}

HeadlessHost::~HeadlessHost() {
  if (trace_) std::fclose(trace_);
}

bool HeadlessHost::OpenTrace(const std::string& path, std::string& error) {
  trace_ = std::fopen(path.c_str(), "wb");
  if (!trace_) {
    error = hosts::CannotWrite(path, errno);
    return false;
  }
  tracePath_ = path;
  return true;
}

bool HeadlessHost::OpenWav(const std::string& path, std::string& error) {
  return wav_.Open(path, renderer_.sampleRate(), error);
}

// Searches only the requests not yet taken, so the index of the next one stays valid. Equal times
// keep the order of the calls: with 100, 200 and 200 pending, another 200 goes last.
void HeadlessHost::AddScreenshot(const hosts::ScreenshotRequest& request) {
  auto at = std::upper_bound(screenshots_.begin() + static_cast<std::ptrdiff_t>(nextScreenshot_),
                             screenshots_.end(), request.time,
                             [](Nanos t, const hosts::ScreenshotRequest& r) { return t < r.time; });
  screenshots_.insert(at, request);
}

void HeadlessHost::OnRetrace(platform::Machine& machine, Nanos time) {
  if (nextScreenshot_ < screenshots_.size() && screenshots_[nextScreenshot_].time <= time) {
    // One rendering serves all requests due at this retrace; without one due, the picture is not
    // rendered at all.
    machine.RenderPicture(*picture_);
    while (nextScreenshot_ < screenshots_.size() && screenshots_[nextScreenshot_].time <= time) {
      std::string error;
      if (!WritePng(screenshots_[nextScreenshot_].file, *picture_, error)) WriteFailed(error);
      ++nextScreenshot_;
    }
  }
  if (wav_.isOpen()) {
    if (time - renderer_.renderedUntil() >= kSoundChunk) RenderSound(machine, time);
  } else if (!soundPlayedElsewhere_) {
    // Nobody listens: what has passed is dropped, and a long run stays small.
    machine.speaker().DiscardBefore(time);
  }
}

Nanos HeadlessHost::Idle(platform::Machine&, Nanos until) {
  return until;
}

void HeadlessHost::OnVideoModeChange(platform::Machine&, bool) {}

void HeadlessHost::OnConsoleOutput(std::string_view cp437) {
  console_ << decoder_.Feed(cp437);
  console_.flush();
}

// Each line goes to the file whole as it comes: a program ended from outside
// leaves a trace of whole lines.
void HeadlessHost::OnTrace(std::string_view line) {
  if (!trace_ || traceFailed_) return;
  // The chain stops at the first call that fails, so errno still belongs to it below. The flag
  // then silences later lines, which leaves one message for the trace.
  if (std::fwrite(line.data(), 1, line.size(), trace_) != line.size() ||
      std::fputc('\n', trace_) == EOF || std::fflush(trace_) != 0) {
    traceFailed_ = true;
    WriteFailed(hosts::CannotWrite(tracePath_, errno));
  }
}

void HeadlessHost::WriteFailed(const std::string& problem) {
  problems_.push_back(problem);
  writeFailed_ = true;
}

void HeadlessHost::RenderSound(platform::Machine& machine, Nanos until) {
  samples_.clear();
  renderer_.Render(machine.speaker().timeline(), until, samples_);
  wav_.Append(samples_);
  // What has been rendered is no longer needed; a long run stays small.
  machine.speaker().DiscardBefore(renderer_.renderedUntil());
}

// The remaining sound has to be appended before the WAV is closed, because closing fixes the sizes
// in its header.
std::vector<std::string> HeadlessHost::Finish(platform::Machine& machine) {
  console_ << decoder_.Flush();
  console_.flush();
  if (wav_.isOpen()) {
    RenderSound(machine, machine.Now());
    std::string error;
    if (!wav_.Close(error)) WriteFailed(error);
  }
  if (trace_) {
    if (std::fclose(trace_) != 0 && !traceFailed_) {
      WriteFailed(hosts::CannotWrite(tracePath_, errno));
    }
    // Keeps the destructor from closing the file a second time.
    trace_ = nullptr;
  }
  for (; nextScreenshot_ < screenshots_.size(); ++nextScreenshot_) {
    const hosts::ScreenshotRequest& r = screenshots_[nextScreenshot_];
    // Goes straight to problems_, so a screenshot never reached does not set writeFailed_.
    problems_.push_back("no screenshot " + hosts::Printable(r.file) +
                        ": the program ended before " +
                        std::to_string(r.time / platform::kMillisecond) + " ms");
  }
  std::vector<std::string> problems;
  problems.swap(problems_);
  return problems;
}

}  // namespace headless
