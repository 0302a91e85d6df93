// Any body sent to the high-score board: it is taken as a recording or
// refused with a status and a one-line reason. A taken one is stored in a
// form that is its own stored form, parses again to the same input, and is
// named by the digest of just that form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "board/submission.h"
#include "fuzz_check.h"
#include "hosts/common/sha256.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::variant<board::Submission, board::Refusal> read = board::ReadSubmission(body);
  if (const auto* refusal = std::get_if<board::Refusal>(&read)) {
    FUZZ_CHECK(refusal->status >= 400 && refusal->status < 500);
    FUZZ_CHECK(!refusal->error.empty() && !refusal->reason.empty());
    FUZZ_CHECK(refusal->reason.find('\n') == std::string::npos);
    return 0;
  }
  const board::Submission& s = std::get<board::Submission>(read);
  FUZZ_CHECK(s.script.recording && s.script.end);
  FUZZ_CHECK(board::StoredForm(s.recording) == s.recording);
  FUZZ_CHECK(s.sha256 == hosts::Sha256Hex(s.recording));
  hosts::Script again;
  std::string error;
  FUZZ_CHECK(hosts::ParseScript(s.recording, "stored", again, error));
  FUZZ_CHECK(again.events.size() == s.script.events.size() && again.end == s.script.end);
  auto stored = s.script.events.begin();
  for (const platform::InputEvent& e : again.events) FUZZ_CHECK(e.time == (*stored++).time);
  return 0;
}
