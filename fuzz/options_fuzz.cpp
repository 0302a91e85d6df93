// Any command line: the input's bytes split at NUL into the arguments. The
// parser accepts it or answers one line of error; it never reads past argc.
// Then the whole start of the program runs on it, headless and with a game
// that ends at once: the help, the version, every file the command line
// names opened or refused with one line, the PC set up and the trace, the
// sound and the recording written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "fuzz_pc.h"

namespace {

// The program's files stay in the scratch directory: no argument holds a '/'
// (each becomes '_'), every file the command line names is taken there, and
// the user's directories are there too. A script named "s" is there to be read.
void PrepareScratchDir() {
  static const bool entered = [] {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_PICTURES_DIR"}) {
      ::setenv(name, fuzz::ScratchDir().c_str(), 1);
    }
    return true;
  }();
  (void)entered;
  fuzz::ClearScratchDir();
  const char script[] = "0 click\n+1s key Esc\n";
  fuzz::WriteFile("s", reinterpret_cast<const std::uint8_t*>(script), sizeof script - 1);
}

bool NamesAFile(std::string_view option) {
  return option == "--script" || option == "--trace" || option == "--wav" || option == "--record" ||
         option == "--data-dir" || option == "--screenshot";
}

std::string InScratchDir(std::string_view option, std::string_view value) {
  std::size_t name = 0;
  if (option == "--screenshot") name = value.find(':') + 1;  // MS:FILE
  return std::string(value.substr(0, name)) + fuzz::PathOf(std::string(value.substr(name)));
}

// The arguments of a command line that parsed, with its files in the scratch directory.
std::vector<std::string> WithFilesInScratchDir(std::vector<std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      if (NamesAFile(arg.substr(0, eq))) {
        args[i] = std::string(arg.substr(0, eq + 1)) +
                  InScratchDir(arg.substr(0, eq), arg.substr(eq + 1));
      }
    } else if (NamesAFile(arg) && i + 1 < args.size()) {
      args[i + 1] = InScratchDir(arg, args[i + 1]);
      ++i;
    } else if (arg == "--verify" || arg == "--max-time" || arg == "--scale" ||
               arg == "--language") {
      ++i;  // a value that looks like an option is not one
    } else if (arg == "--submit") {
      i += 2;
    }
  }
  return args;
}

// The arguments as separate buffers, so that reading past one shows.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      buffers_.push_back(std::make_unique<char[]>(a.size() + 1));
      std::copy(a.begin(), a.end(), buffers_.back().get());
      buffers_.back()[a.size()] = '\0';
      argv_.push_back(buffers_.back().get());
    }
    argv_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(argv_.size()) - 1; }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<char*> argv_;
};

// A message is one line with nothing a terminal would act on, whatever the
// names it quotes hold.
void CheckMessage(const std::string& text) {
  FUZZ_CHECK(!text.empty() && text.back() == '\n');
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"rotorflug"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i] == '/' ? '_' : data[i]));
    }
  }
  if (size > 0) args.push_back(current);

  app::Options options;
  std::string error;
  Argv parsed(args);
  const bool ok = app::ParseOptions(parsed.argc(), parsed.argv(), options, error);
  if (ok) {
    if (options.maxTime) FUZZ_CHECK(*options.maxTime > 0);
    if (options.scale) FUZZ_CHECK(*options.scale >= 1 && *options.scale <= 16);
    for (const hosts::ScreenshotRequest& s : options.screenshots) FUZZ_CHECK(!s.file.empty());
  } else {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.find('\n') == std::string::npos);
  }

  // Never a window: a line without --headless is given it.
  if (ok && !options.headless) args.push_back("--headless");
  PrepareScratchDir();
  Argv started(ok ? WithFilesInScratchDir(args) : args);
  std::ostringstream out, err;
  bool played = false;
  const int code = app::RunRotorflug(
      started.argc(), started.argv(), [&] { played = true; }, out, err);
  if (!ok) {
    FUZZ_CHECK(code == app::kExitUsage && !played);
    FUZZ_CHECK(err.str() == "rotorflug: " + error + "\n");
  } else if (options.help || options.version) {
    FUZZ_CHECK(code == 0 && !played && !out.str().empty());
  } else if (played) {
    FUZZ_CHECK(code != app::kExitUsage);  // the game ran: nothing was refused
  } else {
    // Refused before the game: one line that says why.
    FUZZ_CHECK(code == app::kExitUsage);
    CheckMessage(err.str());
  }
  return 0;
}
