// What the board takes as a game: a recording on the shipped levels, whole to
// its last line, checked before anything is stored or replayed. A body that is
// not one is refused with an HTTP status and a reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "hosts/common/script.h"

namespace board {

// A whole recorded game is about 100 KB.
constexpr std::size_t kLargestSubmission = std::size_t{1} << 20;

struct Refusal {
  int status = 400;
  std::string error;   // a word for programs: "empty", "not_a_recording", ...
  std::string reason;  // one line for people
};

struct Submission {
  std::string recording;  // as stored: the recording without comments and blank lines
  std::string sha256;     // of `recording`: the same game sent twice is one run
  hosts::Script script;
};

// The stored form of a recording: its input lines and header lines, each
// ended by "\n"; comments, blank lines and carriage returns go, so that a
// comment changes nothing of the game and does not make it a new one.
std::string StoredForm(std::string_view recording);

std::variant<Submission, Refusal> ReadSubmission(std::string_view body);

}  // namespace board
