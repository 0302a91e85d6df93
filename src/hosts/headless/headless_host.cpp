/*
 * Decodes console bytes to the stream, flushed at each call; Finish adds what the decoder still
 * holds.
 */
#include "headless_host.h"

namespace headless {

void HeadlessHost::Finish() {
  console_ << decoder_.Flush();
  console_.flush();
}

void HeadlessHost::OnConsoleOutput(std::string_view cp437) {
  console_ << decoder_.Feed(cp437);
  console_.flush();
}

}  // namespace headless
