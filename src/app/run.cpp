#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/autopilot_at_controls.h"
#include "app/data_location.h"
#include "app/desktop_settings.h"
#include "app/options.h"
#include "app/run_host.h"
#include "app/submit.h"
#include "app/verify.h"
#include "autopilot/autopilot.h"
#include "hosts/common/console.h"
#include "hosts/common/printable.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script.h"
#include "hosts/common/script_writer.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/headless/headless_host.h"
#include "hosts/outputs/recording_file.h"
#include "hosts/outputs/run_outputs.h"
#include "platform/machine.h"
#include "replay/recorded_start.h"
#include "replay/scratch_directory.h"
#include "texts/host_texts.h"
#include "texts/language.h"

namespace app {

namespace {

using replay::ScratchDirectory;
using replay::SetUpReplay;

// The running executable's own path, as the game is to see it.
std::string ExecutablePath(const char* argv0) {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n > 0 && static_cast<std::size_t>(n) < path.size()) {
    path.resize(static_cast<std::size_t>(n));
    return path;
  }
  return argv0 ? argv0 : "rotorflug";
}

// One line of the program's own on `err`; the run ends with kExitUsage.
int Fail(std::ostream& err, const std::string& message) {
  err << "rotorflug: " << message << '\n';
  err.flush();
  return kExitUsage;
}

// The same for a script that does not load: its own error names its file and
// line already.
int FailOnScript(std::ostream& err, const std::string& error) {
  err << (error.rfind("cannot read", 0) == 0 ? "rotorflug: " : "") << error << '\n';
  err.flush();
  return kExitUsage;
}

// --help or --version: the text asked for, and nothing else.
int PrintHelpOrVersion(const Options& options, std::ostream& out) {
  out << (options.help ? HelpText() : VersionText());
  out.flush();
  return 0;
}

// The trace, the WAV and the screenshots (of the command line, then of the
// script) that the run writes; false with `error` when one cannot be.
bool OpenOutputs(const Options& options, const hosts::Script& script, outputs::RunOutputs& outs,
                 std::string& error) {
  if (options.trace && !outs.OpenTrace(*options.trace, error)) return false;
  if (options.wav && !outs.OpenWav(*options.wav, error)) return false;
  for (const auto* list : {&options.screenshots, &script.screenshots}) {
    for (const hosts::ScreenshotRequest& r : *list) {
      std::string why;
      if (!IsDirectory(DirectoryOf(r.file), why)) {
        error = "cannot write screenshot " + hosts::Printable(r.file) + ": " + why;
        return false;
      }
      outs.AddScreenshot(r);
    }
  }
  return true;
}

// The settings file of a window, with its problems in `warnings`.
struct WindowSettings {
  std::string path;  // "" for none
  HostSettings settings;
  std::vector<std::string> warnings;
};

WindowSettings ReadWindowSettings() {
  WindowSettings s;
  s.path = SettingsPath(ProcessEnvironment);
  if (!s.path.empty()) s.settings = ReadSettings(s.path, IsKeyName, s.warnings);
  return s;
}

// The language of the game: --language, else the settings file's (a
// window's only), else German. A recording's replay plays in its own.
texts::Language ChosenLanguage(const Options& options, const HostSettings& settings) {
  for (const std::optional<std::string>* code : {&options.language, &settings.language}) {
    if (!*code) continue;
    if (std::optional<texts::Language> language = texts::LanguageOfCode(**code)) return *language;
  }
  return texts::kDefaultLanguage;
}

// The window, with the settings file's options (its problems warned about on
// `err`) overridden by the command line's; not started yet.
// `keptAtScale` is the scale the file gives, which a size kept goes with.
std::unique_ptr<desktop::DesktopHost> MakeWindow(const Options& options, const DataPlace& place,
                                                 const WindowSettings& file, std::ostream& out,
                                                 std::ostream& err, int& keptAtScale) {
  const HostSettings& settings = file.settings;
  const std::vector<std::string>& warnings = file.warnings;
  const std::string& settingsPath = file.path;
  for (const std::string& w : warnings) err << "rotorflug: " << w << '\n';
  desktop::DesktopOptions d = DesktopOptionsFor(options, settings);
  d.screenshotDir = ScreenshotDirectory(ProcessEnvironment, DirectoryOf(place.programPath));
  keptAtScale = FileScale(settings);
  auto window = std::make_unique<desktop::DesktopHost>(d, out, err);
  if (!warnings.empty()) {
    // The lines themselves are on standard error; the window says that there are some.
    window->Note("settings",
                 texts::SettingsWithoutEffectNote(hosts::Printable(settingsPath), warnings.size()));
  }
  return window;
}

platform::MachineConfig MachineConfigFor(const Options& options, const DataPlace& place,
                                         bool windowed) {
  platform::MachineConfig config;
  config.mouse =
      options.noMouse ? platform::MouseDriverKind::kAbsent : platform::MouseDriverKind::kComplete;
  config.joystick = !options.noJoystick;
  config.programPath = place.programPath;
  config.maxTime = options.maxTime.value_or(windowed ? 0 : kDefaultHeadlessMaxTime);
  return config;
}

// The autopilot's game is a demo: it runs in a directory of its own, with
// the levels read from where they are (`levelsDir`), so that it never writes
// the player's l.dat (its table starts from the built-in one). A game with
// no home for its table plays there too.
bool MoveIntoScratchDirectory(const char* what, const DataPlace& place, ScratchDirectory& demo,
                              platform::MachineConfig& config, std::string& levelsDir,
                              std::string& error) {
  if (!demo.Make(what, error)) return false;
  if (levelsDir.empty()) levelsDir = DirectoryOf(place.programPath);
  config.programPath =
      demo.path() + "/" + place.programPath.substr(place.programPath.rfind('/') + 1);
  return true;
}

// The hosts the machine plays on, outermost first: the recording's, the
// autopilot's under --autopilot, then the window or the headless host.
class HostChain {
 public:
  HostChain(platform::Host& shown, platform::Machine& machine, outputs::RecordingFile& record,
            bool autopilot)
      : pilot_(autopilot ? std::make_unique<autopilot::Autopilot>(machine) : nullptr),
        piloted_(pilot_ ? std::make_unique<AutopilotAtControls>(shown, *pilot_) : nullptr),
        outermost_(piloted_ ? static_cast<platform::Host&>(*piloted_) : shown, machine, record) {}

  RunHost& outermost() { return outermost_; }

 private:
  std::unique_ptr<autopilot::Autopilot> pilot_;
  std::unique_ptr<AutopilotAtControls> piloted_;
  RunHost outermost_;
};

// Runs the game on the machine with the script's input queued, the input
// recorded under --record.
hosts::ProgramResult PlayGame(platform::Machine& machine, RunHost& runHost, bool record,
                              const hosts::Script& script, const std::function<void()>& game) {
  machine.SetHost(&runHost);
  machine.RecordInput(record);
  machine.QueueInputFrom(script.events.Source());
  hosts::ProgramResult result = hosts::RunProgram(machine, game);
  runHost.Record();
  return result;
}

void SayTimeLimitReached(std::ostream& err, platform::Nanos maxTime) {
  err << "rotorflug: stopped at the time limit of "
      << hosts::FormatDecimal(maxTime, platform::kSecond) << " s\n";
  err.flush();
}

// The run ended: the rest of the sound, the files closed, each problem said
// on `err`; true when an output was not written.
bool FinishOutputs(outputs::RunOutputs& outs, platform::Machine& machine, std::ostream& err) {
  for (const std::string& problem : outs.Finish(machine)) err << "rotorflug: " << problem << '\n';
  return outs.writeFailed();
}

// The game's own line says which level file did not open; this one says
// where it was sought.
void SayWhereLevelsWereSought(const DataPlace& place, const GameReports& reports,
                              std::ostream& err) {
  if (!place.levelsFound && reports.levelFileNotOpened) {
    err << "rotorflug: " << MissingLevelsLine(place) << '\n';
  }
}

// The game reports a failed file with a number (its runtime error): beside
// it, which file failed and why, as the host saw it. Empty when the game made
// no such report.
std::string FileFailureLine(const platform::Machine& machine, const GameReports& reports) {
  const std::optional<platform::DosFiles::Failure>& failure = machine.files().lastFailure();
  if (!failure || !reports.runtimeError) return "";
  return hosts::Printable(failure->path) + ": " + failure->reason +
         " (the high-score table is kept as it was)";
}

// What the files met on the way that the player should know.
void SayWhatTheFilesMet(platform::Machine& machine, const GameReports& reports, std::ostream& err) {
  for (const std::string& warning : machine.files().TakeWarnings()) {
    err << "rotorflug: " << hosts::Printable(warning) << '\n';
  }
  const std::string failure = FileFailureLine(machine, reports);
  if (!failure.empty()) err << "rotorflug: " << failure << '\n';
}

// False, said on `err`, when the recording could not be written to its end.
bool CloseRecording(outputs::RecordingFile& record, std::ostream& err) {
  std::string error;
  if (record.Close(error)) return true;
  err << "rotorflug: " << error << '\n';
  return false;
}

// The window's size and the sound its keys set kept in the settings file;
// a file that failed beside the game's runtime error report is said in the
// window too, since a player who started the game from a desktop sees no
// terminal; then the last sound is played out and the window closed.
void CloseWindow(desktop::DesktopHost& window, platform::Machine& machine,
                 const GameReports& reports, const std::string& settingsPath, int keptAtScale,
                 int code, std::ostream& err) {
  const std::string failure = FileFailureLine(machine, reports);
  if (code != 0 && code != kExitTimeLimit && !failure.empty()) {
    window.Note("game", failure, true);
  }
  window.Finish(machine);
  std::vector<SettingLine> kept;
  int width = 0, height = 0;
  if (window.LastWindowSize(width, height)) kept = WindowSizeLines(width, height, keptAtScale);
  bool mute = false;
  int volume = 0;
  if (window.SoundChanged(mute, volume)) {
    kept.push_back({"sound", "mute", mute ? "yes" : "no"});
    kept.push_back({"sound", "volume", std::to_string(volume)});
  }
  std::string why;
  if (!settingsPath.empty() && !kept.empty() && !SaveSettings(settingsPath, kept, why)) {
    err << "rotorflug: the window's settings are not kept: " << why << '\n';
  }
}

// The game's code, unless a stop signal ended the program or an output that
// could not be written fails a run that would end well.
int ExitCode(int code, bool outputLost) {
  if (hosts::StopSignal() != 0) return hosts::ExitCodeOfSignal(hosts::StopSignal());
  if (outputLost && code == 0) return kExitOutputLost;
  return code;
}

}  // namespace

int RunRotorflug(int argc, char** argv, const std::function<void()>& game, std::ostream& out,
                 std::ostream& err) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return Fail(err, error);
  if (options.help || options.version) return PrintHelpOrVersion(options, out);
  if (options.verify) return RunVerify(options, game, out, err);
  if (options.submit) return RunSubmit(options, out, err);

  hosts::Script script;
  if (options.script && !hosts::LoadScript(*options.script, script, error)) {
    return FailOnScript(err, error);
  }
  DataPlace place;
  if (!FindDataPlace(options.dataDir, ExecutablePath(argc > 0 ? argv[0] : nullptr),
                     ROTORFLUG_INSTALLED_LEVELS, ProcessEnvironment, place, error)) {
    return Fail(err, error);
  }

  // The window, or without one the headless host; either hands the run's
  // outputs each retrace and trace line.
  const bool windowed = !options.headless;
  // Read first: the file may choose the language in which everything is said.
  const WindowSettings settings = windowed ? ReadWindowSettings() : WindowSettings{};
  texts::SetLanguage(ChosenLanguage(options, settings.settings));
  outputs::RunOutputs outs;
  if (!OpenOutputs(options, script, outs, error)) return Fail(err, error);
  headless::HeadlessHost headless(out, outs);
  if (options.autopilot && options.noJoystick) {
    return Fail(err, "--autopilot plays with the joystick: it cannot be used with --no-joystick");
  }
  if (options.autopilot && script.recording) {
    return Fail(err, "a recording replays its own game: --autopilot cannot be used with it");
  }
  platform::MachineConfig config = MachineConfigFor(options, place, windowed);
  ScratchDirectory scratch;
  std::string levelsDir = place.readOnlyLevels;
  hosts::RecordingStart replayed;
  if (script.recording) {
    // A recording replays from its own start, never from the player's files.
    levelsDir.clear();
    if (!SetUpReplay(script, *options.script, scratch, config, replayed, error)) {
      return Fail(err, error);
    }
    hosts::EndAsRecorded(script, config);
  } else if (options.autopilot) {
    if (!MoveIntoScratchDirectory("the autopilot's game", place, scratch, config, levelsDir,
                                  error)) {
      return Fail(err, error);
    }
  } else {
    // Said once at the start, not first after a whole game.
    const std::string why = WhyTheTableCannotBeKept(place);
    if (!why.empty()) err << "rotorflug: the high-score table will not be kept: " << why << '\n';
    if (place.homeless &&
        !MoveIntoScratchDirectory("the game's table", place, scratch, config, levelsDir, error)) {
      return Fail(err, error);
    }
  }
  outputs::RecordingFile record;
  if (options.record && !record.Open(*options.record, error)) return Fail(err, error);

  std::unique_ptr<desktop::DesktopHost> window;
  const std::string& settingsPath = settings.path;
  int keptAtScale = 0;
  if (windowed) {
    window = MakeWindow(options, place, settings, out, err, keptAtScale);
    if (!window->Start(error)) return Fail(err, error);
    window->SetOutputs(&outs);
  }

  platform::Machine machine(config);
  outs.Listen(machine);
  if (!levelsDir.empty()) {
    machine.files().JoinReadOnlyDirectory(DirectoryOf(config.programPath), levelsDir);
  }
  if (record.isOpen()) {
    record.Start(hosts::FormatRecordingHeader(
        hosts::StartAsTheGameFindsIt(machine, ROTORFLUG_VERSION,
                                     options.autopilot || replayed.autopilot),
        hosts::ShippedLevelFiles()));
  }
  HostChain chain(window ? static_cast<platform::Host&>(*window) : headless, machine, record,
                  options.autopilot);
  hosts::ProgramResult result =
      PlayGame(machine, chain.outermost(), options.record.has_value(), script, game);

  if (hosts::OutlivedTheRecordedEnd(script, config, result.timedOut)) {
    err << "rotorflug: " << hosts::Printable(*options.script)
        << ": the game has not ended by the recording's end at "
        << hosts::FormatScriptTime(script.end->time) << '\n';
  } else if (result.timedOut) {
    SayTimeLimitReached(err, config.maxTime);
  }
  if (!window) headless.Finish();
  bool lost = FinishOutputs(outs, machine, err);
  const GameReports& reports = chain.outermost().reports();
  SayWhereLevelsWereSought(place, reports, err);
  SayWhatTheFilesMet(machine, reports, err);
  record.End({machine.Now(), ExitCode(result.code, false),
              result.timedOut || machine.endedFromOutside() || hosts::StopSignal() != 0});
  if (!CloseRecording(record, err)) lost = true;
  if (window) {
    CloseWindow(*window, machine, reports, settingsPath, keptAtScale, result.code, err);
  }
  err.flush();
  return ExitCode(result.code, lost);
}

int RunRotorflug(int argc, char** argv, const std::function<void()>& game) {
  return RunRotorflug(argc, argv, game, std::cout, std::cerr);
}

}  // namespace app
