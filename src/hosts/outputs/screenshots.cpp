/*
 * Keeps the requests in a time-ordered queue with next_ as its cursor: Add inserts at or after it,
 * OnRetrace writes the due ones and moves it on, and Finish reports what is left.
 */
#include "screenshots.h"

#include <algorithm>

#include "hosts/common/printable.h"
#include "hosts/outputs/png_writer.h"
#include "platform/machine.h"

namespace outputs {

using platform::Nanos;

Screenshots::Screenshots() : picture_(std::make_unique<platform::Picture>()) {}

void Screenshots::Add(const hosts::ScreenshotRequest& request) {
  // The search starts at next_, so a late request cannot land among those already handled; equal
  // times keep the order they were added in.
  auto at = std::upper_bound(requests_.begin() + static_cast<std::ptrdiff_t>(next_),
                             requests_.end(), request.time,
                             [](Nanos t, const hosts::ScreenshotRequest& r) { return t < r.time; });
  requests_.insert(at, request);
}

void Screenshots::OnRetrace(platform::Machine& machine, Nanos time,
                            std::vector<std::string>& problems) {
  if (next_ >= requests_.size() || requests_[next_].time > time) return;
  machine.RenderPicture(*picture_);
  // One rendering serves all that are due: with times 10, 20 and 50 ms, a retrace at 25 ms writes
  // two files.
  for (; next_ < requests_.size() && requests_[next_].time <= time; ++next_) {
    std::string error;
    if (!WritePng(requests_[next_].file, *picture_, error)) problems.push_back(error);
  }
}

void Screenshots::Finish(std::vector<std::string>& problems) {
  for (; next_ < requests_.size(); ++next_) {
    const hosts::ScreenshotRequest& r = requests_[next_];
    problems.push_back("no screenshot " + hosts::Printable(r.file) + ": the program ended before " +
                       std::to_string(r.time / platform::kMillisecond) + " ms");
  }
}

}  // namespace outputs
