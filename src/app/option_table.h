// The program's options, each declared once: its name, its argument, what it
// sets and what --help and the manual page say of it. The parser, HelpText
// and the manual's OPTIONS section are all made from this table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/options.h"

namespace app {

// An argument that needs more than to be kept: checked and turned into its
// field; false with a one-line `error`.
using ParseArgument = bool (*)(std::string_view value, Options& options, std::string& error);

// Two arguments, each kept once (--submit URL FILE); `missingSecond` is the
// error when the second is not there.
struct TwoTexts {
  std::optional<std::string> Options::*first;
  std::optional<std::string> Options::*second;
  std::string_view missingSecond;
};

// A switch sets its flag; a text is kept once and must not be empty.
using OptionTarget =
    std::variant<bool Options::*, std::optional<std::string> Options::*, ParseArgument, TwoTexts>;

struct OptionSpec {
  std::string_view name;      // "--script"
  std::string_view argument;  // as --help and the manual show it: "FILE"; empty for a switch
  OptionTarget sets;
  std::string_view help;    // --help's text beside the name, its lines split at '\n'
  std::string_view manual;  // the manual's paragraph of it, in roff
};

// Two switches that say the opposite: the command line may give only one.
struct OptionConflict {
  std::string_view first, second;
};

std::span<const OptionSpec> OptionTable();
std::span<const OptionConflict> OptionConflicts();

// The entry of `name` ("--script"), or nullptr.
const OptionSpec* FindOption(std::string_view name);

}  // namespace app
