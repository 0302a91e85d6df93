/*
 * Turns the body of a request into a Submission, or into a Refusal with its HTTP status.
 * ReadSubmission checks size and encoding first, reduces the body to its stored form, and then
 * parses, checks and hashes that form, so the text kept, the script and the digest all belong
 * together.
 */
#include "submission.h"

#include <array>

#include "hosts/common/sha256.h"
#include "hosts/common/shipped_levels.h"
#include "hosts/common/utf8.h"

namespace board {

namespace {

// UTF-8 as a recording is written, without NUL: what a text column holds.
bool IsText(std::string_view text) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    // DecodeUtf8 moves pos past the character it read, which is what ends the loop.
    if (!hosts::DecodeUtf8(text, pos, c) || c == 0) return false;
  }
  return true;
}

const std::array<std::string, hosts::kLevelFiles>& ShippedDigests() {
  // Hashed once, at the first call; C++ makes other threads wait until a static local is ready.
  static const std::array<std::string, hosts::kLevelFiles> digests = [] {
    std::array<std::string, hosts::kLevelFiles> d;
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = hosts::Sha256Hex(hosts::ShippedLevelFiles()[i]);
    return d;
  }();
  return digests;
}

Refusal Refuse(int status, std::string error, std::string reason) {
  return Refusal{status, std::move(error), std::move(reason)};
}

}  // namespace

// "  a \r\n# note\n\n#: b" becomes "  a\n#: b\n": spaces in front stay, those at the end go, and a
// last line without a line break gets one. Applying it again changes nothing.
std::string StoredForm(std::string_view recording) {
  std::string out;
  out.reserve(recording.size());
  while (!recording.empty()) {
    const std::size_t end = recording.find('\n');
    std::string_view line = recording.substr(0, end);
    recording = end == std::string_view::npos ? std::string_view{} : recording.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    std::string_view start = line;
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t'))
      start.remove_prefix(1);
    // `start` serves only this test, so an indented comment is dropped too. "#:" marks a header
    // line, which must stay.
    if (start.empty() || (start.front() == '#' && start.rfind("#:", 0) != 0)) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

std::variant<Submission, Refusal> ReadSubmission(std::string_view body) {
  if (body.empty()) return Refuse(400, "empty", "the body is empty: send a recording");
  // Checked before the text is decoded or copied, so an oversized body costs no more work. Exactly
  // 1048576 bytes still pass.
  if (body.size() > kLargestSubmission) {
    return Refuse(413, "too_large", "a recording on the board holds at most 1 MiB");
  }
  if (!IsText(body)) {
    return Refuse(415, "not_a_recording", "not a recording: it is not text (UTF-8 without NUL)");
  }
  Submission s;
  s.recording = StoredForm(body);
  std::string error;
  if (!hosts::ParseScript(s.recording, "recording", s.script, error)) {
    return Refuse(415, "not_a_recording", "not a recording: " + error);
  }
  // Has to come before the digests are compared, as they are read through this optional.
  if (!s.script.recording) {
    return Refuse(415, "not_a_recording",
                  "not a recording: it has no header (\"#: format ...\"); record it with "
                  "rotorflug --record or on the page");
  }
  if (!s.script.end) {
    return Refuse(422, "cut_short",
                  "the recording has no end line (\"#: end ...\"): it was cut short");
  }
  const auto& digests = s.script.recording->digests;
  for (std::size_t i = 0; i < digests.size(); ++i) {
    if (digests[i] != ShippedDigests()[i]) {
      return Refuse(
          422, "unknown_levels",
          "level " + std::to_string(i + 1) +
              " is not the shipped one: the board ranks games on the shipped levels only");
    }
  }
  // Taken over the stored form, so the same game sent with other comments or line ends gets the
  // same digest, by which Store::AddPending recognises it.
  s.sha256 = hosts::Sha256Hex(s.recording);
  return s;
}

}  // namespace board
