// rotorflug-level: the levels' own tool.
//
//   rotorflug-level build IN.txt OUT.lev   the text form into the game's file
//   rotorflug-level show IN.lev            the game's file as text
//   rotorflug-level check FILE             checks a .txt or .lev level and lets the
//                                          autopilot fly it in the real game
//
// Faults in the input, and files that cannot be read or written (the standard
// output among them), are reported as one line "FILE:LINE: what is wrong" or
// "FILE: reason" and exit code 2;
// `check` exits with 1 when the autopilot could not win the level.
#include "level_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>

#include "autopilot/game_run.h"
#include "autopilot/level_text.h"
#include "hosts/common/leftovers.h"
#include "hosts/common/printable.h"
#include "hosts/common/replace_file.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script.h"

namespace level_tool {

namespace {

#ifndef ROTORFLUG_VERSION
#define ROTORFLUG_VERSION "unknown"
#endif

constexpr int kBadInput = 2;
constexpr int kNotWon = 1;

constexpr char kUsage[] =
    "usage: rotorflug-level build IN.txt OUT.lev\n"
    "       rotorflug-level show IN.lev\n"
    "       rotorflug-level check FILE.txt|FILE.lev\n"
    "       rotorflug-level --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Builds, shows and checks Rotorflug's level files.\n"
    "\n"
    "  build IN.txt OUT.lev  the text form (16 characters a row, the top first:\n"
    "                        . empty, # rock, T target, t damaged target, ; a\n"
    "                        comment) into the game's file\n"
    "  show IN.lev           the game's file as text on standard output\n"
    "  check FILE            validates a .txt or .lev level and flies it in the\n"
    "                        real game with the autopilot\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done (check: the level was won), 1 check: the level was not\n"
    "won, 2 a bad command line, a fault in the input or a file that cannot be\n"
    "read or written (one line: FILE:LINE: what is wrong, or FILE: reason).\n";

// One run of the tool: what it writes goes to `out` and `err`.
class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // A command line the tool does not take: how to call it, on stderr.
  int Usage() {
    err_ << kUsage << "Try 'rotorflug-level --help' for more.\n";
    return kBadInput;
  }

  int Help() {
    out_ << kUsage << kHelp;
    return Delivered(0);
  }

  int Version() {
    out_ << "rotorflug-level " << ROTORFLUG_VERSION << "\n";
    return Delivered(0);
  }

  // One line on stderr: the file as Printable shows it, then what is wrong.
  int Fail(const std::string& path, const std::string& what) {
    err_ << hosts::Printable(path) << ": " << what << "\n";
    return kBadInput;
  }

  bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    if (f != nullptr && std::fclose(f) != 0 && written) {
      written = false;
      err = errno;
    }
    if (!written) error = hosts::Printable(path) + ": cannot be written: " + std::strerror(err);
    return written;
  }

  // build takes the text form whatever the file is called, show the game's form.
  // A level is a regular file, as the game wants it: a FIFO or a device is
  // never opened for reading, so no writer is ever waited for.
  std::optional<autopilot::Level> Read(const std::string& path, bool text) {
    std::string content, reason;
    switch (hosts::ReadFileWithLimit(path, hosts::kInputFileLimit, content, reason,
                                     hosts::SpecialFiles::kRefuse)) {
      case hosts::FileRead::kRead:
        break;
      case hosts::FileRead::kMissing:
      case hosts::FileRead::kCannotOpen:
        Fail(path, "cannot be opened: " + reason);
        return {};
      case hosts::FileRead::kCannotRead:
        Fail(path, "cannot be read: " + reason);
        return {};
      case hosts::FileRead::kTooLarge:
      case hosts::FileRead::kNotRegular:
        Fail(path, "is " + reason);
        return {};
      case hosts::FileRead::kStopped:  // a regular file is never waited for
        Fail(path, "cannot be read: " + reason);
        return {};
    }
    std::string error;
    std::string name = hosts::Printable(path);
    std::optional<autopilot::Level> level = text ? autopilot::ParseLevelText(content, name, error)
                                                 : autopilot::ParseLevelBytes(content, name, error);
    if (!level) err_ << error << "\n";
    return level;
  }

  // The level file a build replaces is whole before and after, also on a
  // full disk: the new one is written beside it and then takes its place.
  int Build(const std::string& in, const std::string& out) {
    auto level = Read(in, true);
    if (!level) return kBadInput;
    std::string reason;
    if (!hosts::ReplaceFile(out, autopilot::LevelBytes(*level), reason)) {
      return Fail(out, "cannot be written: " + reason);
    }
    return 0;
  }

  int Show(const std::string& in) {
    auto level = Read(in, false);
    if (!level) return kBadInput;
    out_ << autopilot::FormatLevelText(*level);
    return 0;
  }

  // The directory for scratch files, as mkdtemp(3) users take it.
  std::string TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }

  int Check(const std::string& in) {
    bool text = in.size() >= 4 && in.compare(in.size() - 4, 4, ".txt") == 0;
    auto level = Read(in, text);
    if (!level) return kBadInput;
    int targets = 0;
    for (const autopilot::LevelRow& row : level->rows)
      for (std::uint8_t c : row) targets += c == 2 || c == 3;

    // The game wants all six files: each of them is this level. The
    // directory names this process, so that one a killed check left behind
    // is known and removed by a later check.
    const std::string stem = TempDir() + "/rotorflug-check";
    hosts::RemoveLeftoversOfEndedPrograms(stem);
    std::string dir = hosts::TemplateNamingThisProgram(stem);
    if (::mkdtemp(dir.data()) == nullptr) {
      return Fail(TempDir(), std::string("no directory for the check can be made in it: ") +
                                 std::strerror(errno));
    }
    std::string error;
    std::string bytes = autopilot::LevelBytes(*level);
    bool written = true;
    for (int n = 1; n <= 6 && written; ++n)
      written = WriteFile(dir + "/lev" + std::to_string(n) + ".lev", bytes, error);
    autopilot::GameRun run;
    if (written && hosts::StopSignal() == 0) {
      autopilot::GameRunOptions options;
      options.dataDir = dir;
      options.stopAfterLevels = 1;
      run = autopilot::RunGameWithAutopilot(options);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Stopped meanwhile (Ctrl-C, SIGTERM): the check is not done, and says nothing.
    if (hosts::StopSignal() != 0) return hosts::ExitCodeOfSignal(hosts::StopSignal());
    if (!written) {
      err_ << error << "\n";
      return kBadInput;
    }

    const std::string shown = hosts::Printable(in);
    out_ << shown << ": " << level->rows.size() << " rows, " << targets << " targets\n";
    if (run.levels.empty()) {
      out_ << shown << ": the game never reached the level" << (run.timedOut ? " (time limit)" : "")
           << "\n";
      if (!run.console.empty()) out_ << run.console;
      return kNotWon;
    }
    const autopilot::LevelReport& r = run.levels.front();
    bool won = r.completed && !r.crashed;
    out_ << shown << ": " << (won ? "won, no life lost" : "lost: the helicopter crashed") << " ("
         << r.frames << " frames)\n";
    // A level that ends where it starts is won before the autopilot ever
    // plans a way (it has nothing to plan), so no plan is no verdict then.
    if (!won && !r.planFound)
      out_ << shown << ": no way to the end found; the helicopter cannot get past row "
           << r.stuckAtRow << "\n";
    out_ << shown << ": narrowest passage " << r.narrowestPassage << " px, least room "
         << r.leastRoom << " px to a side\n";
    out_ << shown << ": targets that had to be shot " << r.targetsRequired << ", destroyed "
         << r.targetsDestroyed << ", shots " << r.shots << "\n";
    if (r.replans > 0 || r.steerMisses > 0)
      out_ << shown << ": " << r.replans << " replans, " << r.steerMisses
           << " frames steered other than asked\n";
    return won ? 0 : kNotWon;
  }

  // The command's code, or kBadInput when its output did not reach the standard
  // output (a full disk, a closed pipe): a report that is lost is no success.
  int Delivered(int code) {
    errno = 0;
    out_.flush();
    if (out_.good()) return code;
    return Fail("standard output",
                std::string("cannot be written: ") + std::strerror(errno != 0 ? errno : EIO));
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Tool tool(out, err);
  if (argc < 2) return tool.Usage();
  std::string command = argv[1];
  if (command == "--help" && argc == 2) return tool.Help();
  if (command == "--version" && argc == 2) return tool.Version();
  // Every fault is meant to be reported where it happens; this is the last
  // line of defence, so that even an unforeseen one is one line and exit 2.
  try {
    if (command == "build" && argc == 4) return tool.Build(argv[2], argv[3]);
    if (command == "show" && argc == 3) return tool.Delivered(tool.Show(argv[2]));
    if (command == "check" && argc == 3) return tool.Delivered(tool.Check(argv[2]));
  } catch (const std::filesystem::filesystem_error& e) {
    return tool.Fail(e.path1().empty() ? argv[2] : e.path1().string(), e.code().message());
  } catch (const std::bad_alloc&) {
    return tool.Fail(argv[2], "not enough memory");
  } catch (const std::exception& e) {
    return tool.Fail(argv[2], hosts::Printable(e.what()));
  } catch (...) {
    return tool.Fail(argv[2], "failed");
  }
  return tool.Usage();
}

}  // namespace level_tool
