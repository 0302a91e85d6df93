// The manual page's OPTIONS section, in roff, from the option table: the
// build puts it into packaging/rotorflug.6.in, so that the installed page
// names the options --help names.
#include <string>
#include <string_view>

#include "app/option_table.h"
#include "app/options.h"

namespace app {

namespace {

// An option's name as roff prints it: "\-\-script".
std::string RoffName(std::string_view name) {
  std::string roff;
  for (char c : name) {
    if (c == '-') roff.push_back('\\');
    roff.push_back(c);
  }
  return roff;
}

// A roff argument, quoted where it holds a blank.
std::string RoffWord(std::string_view word) {
  if (word.find(' ') == std::string_view::npos) return std::string(word);
  std::string quoted(1, '"');
  return quoted.append(word).append(1, '"');
}

// The option's line under .TP: its name bold, its argument's names italic and
// the colons between them bold (.BI alternates the two).
std::string Heading(const OptionSpec& spec) {
  std::string line(spec.argument.empty() ? ".B " : ".BI ");
  line.append(RoffName(spec.name));
  std::string_view rest = spec.argument;
  for (bool first = true; !rest.empty(); first = false) {
    std::size_t colon = rest.find(':');
    std::string italic(first ? " " : "");
    italic.append(rest.substr(0, colon));
    line.append(" ").append(RoffWord(italic));
    if (colon == std::string_view::npos) break;
    line.append(" :");
    rest = rest.substr(colon + 1);
  }
  return line.append("\n");
}

}  // namespace

std::string ManualOptionsSection() {
  std::string roff = ".SH OPTIONS\n";
  for (const OptionSpec& spec : OptionTable()) {
    roff.append(".TP\n").append(Heading(spec)).append(spec.manual).append("\n");
  }
  roff.append(".PP\nOptions given on the command line override the settings file.\n");
  for (const OptionConflict& c : OptionConflicts()) {
    roff.append(".B ").append(RoffName(c.first)).append("\nand\n.B ");
    roff.append(RoffName(c.second)).append("\ncannot be used together.\n");
  }
  return roff;
}

}  // namespace app
