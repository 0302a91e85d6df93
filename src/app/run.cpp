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
#include "autopilot/autopilot.h"
#include "hosts/common/console.h"
#include "hosts/common/printable.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script.h"
#include "hosts/common/script_writer.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/headless/headless_host.h"
#include "platform/machine.h"

namespace app {

namespace {

// The start of the start-up screen's line for a level file that does not open.
constexpr std::string_view kLevelFileDidNotOpen =
    "Fehler beim \x99"
    "ffnen von Leveldatei ";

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

// A directory of the demo's own, removed with all it holds when the run ends.
class DemoDirectory {
 public:
  DemoDirectory() = default;
  DemoDirectory(const DemoDirectory&) = delete;
  DemoDirectory& operator=(const DemoDirectory&) = delete;
  ~DemoDirectory() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  bool Make(std::string& error) {
    std::string templ = (std::filesystem::temp_directory_path() / "rotorflug-demo-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      error =
          "cannot make a directory for the autopilot's game: " + std::string(std::strerror(errno));
      return false;
    }
    path_ = templ;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int RunRotorflug(int argc, char** argv, const std::function<void()>& game, std::ostream& out,
                 std::ostream& err) {
  auto fail = [&](const std::string& message) {
    err << "rotorflug: " << message << '\n';
    err.flush();
    return kExitUsage;
  };

  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return fail(error);
  if (options.help) {
    out << HelpText();
    out.flush();
    return 0;
  }
  if (options.version) {
    out << VersionText();
    out.flush();
    return 0;
  }

  hosts::Script script;
  if (options.script && !hosts::LoadScript(*options.script, script, error)) {
    // A script's own error names its file and line already.
    err << (error.rfind("cannot read", 0) == 0 ? "rotorflug: " : "") << error << '\n';
    err.flush();
    return kExitUsage;
  }

  DataPlace place;
  if (!FindDataPlace(options.dataDir, ExecutablePath(argc > 0 ? argv[0] : nullptr),
                     ROTORFLUG_INSTALLED_LEVELS, ProcessEnvironment, place, error)) {
    return fail(error);
  }

  // Without --headless the desktop host is the window; the headless host then only
  // takes the trace, the screenshots and the WAV beside it.
  const bool windowed = !options.headless;
  std::ostream noConsole(nullptr);
  headless::HeadlessHost host(windowed ? noConsole : out);
  if (options.trace && !host.OpenTrace(*options.trace, error)) return fail(error);
  if (options.wav && !host.OpenWav(*options.wav, error)) return fail(error);
  for (const auto* list : {&options.screenshots, &script.screenshots}) {
    for (const hosts::ScreenshotRequest& r : *list) {
      std::string why;
      if (!IsDirectory(DirectoryOf(r.file), why)) {
        return fail("cannot write screenshot " + hosts::Printable(r.file) + ": " + why);
      }
      host.AddScreenshot(r);
    }
  }

  if (options.autopilot && options.noJoystick) {
    return fail("--autopilot plays with the joystick: it cannot be used with --no-joystick");
  }

  hosts::ScriptRecorder record;
  if (options.record && !record.Open(*options.record, error)) return fail(error);

  std::unique_ptr<desktop::DesktopHost> window;
  std::string settingsPath;
  if (windowed) {
    // The window's settings; the command line overrides them.
    settingsPath = SettingsPath(ProcessEnvironment);
    std::vector<std::string> warnings;
    HostSettings settings;
    if (!settingsPath.empty()) settings = ReadSettings(settingsPath, IsKeyName, warnings);
    for (const std::string& w : warnings) err << "rotorflug: " << w << '\n';
    desktop::DesktopOptions d = DesktopOptionsFor(options, settings);
    d.screenshotDir = ScreenshotDirectory(ProcessEnvironment, DirectoryOf(place.programPath));
    window = std::make_unique<desktop::DesktopHost>(d, out, err);
    if (!window->Start(error)) return fail(error);
    window->SetOutputs(&host, options.wav.has_value());
    host.SetSoundPlayedElsewhere(!options.wav.has_value());
  }

  platform::MachineConfig config;
  config.mouse =
      options.noMouse ? platform::MouseDriverKind::kAbsent : platform::MouseDriverKind::kComplete;
  config.joystick = !options.noJoystick;
  config.programPath = place.programPath;
  config.maxTime = options.maxTime.value_or(windowed ? 0 : kDefaultHeadlessMaxTime);
  // The autopilot's game is a demo: it runs in a directory of its own, with
  // the levels read from where they are, so that it never writes the
  // player's l.dat (its table starts from the built-in one).
  DemoDirectory demo;
  std::string levelsDir = place.readOnlyLevels;
  if (options.autopilot) {
    if (!demo.Make(error)) return fail(error);
    if (levelsDir.empty()) levelsDir = DirectoryOf(place.programPath);
    config.programPath =
        demo.path() + "/" + place.programPath.substr(place.programPath.rfind('/') + 1);
  }
  platform::Machine machine(config);
  if (!levelsDir.empty()) {
    machine.files().JoinReadOnlyDirectory(DirectoryOf(config.programPath), levelsDir);
  }
  platform::Host* shown = window ? static_cast<platform::Host*>(window.get()) : &host;
  std::unique_ptr<autopilot::Autopilot> pilot;
  std::unique_ptr<AutopilotAtControls> piloted;
  if (options.autopilot) {
    pilot = std::make_unique<autopilot::Autopilot>(machine);
    piloted = std::make_unique<AutopilotAtControls>(*shown, *pilot);
    shown = piloted.get();
  }
  RunHost runHost(*shown, machine, record);
  machine.SetHost(&runHost);
  machine.RecordInput(options.record.has_value());
  for (const platform::InputEvent& e : script.events) machine.QueueInput(e);

  hosts::ProgramResult result = hosts::RunProgram(machine, game);
  runHost.Record();
  int code = result.code;
  if (result.timedOut) {
    err << "rotorflug: stopped at the time limit of "
        << hosts::FormatDecimal(config.maxTime, platform::kSecond) << " s\n";
    err.flush();
  }
  for (const std::string& problem : host.Finish(machine)) err << "rotorflug: " << problem << '\n';
  // An output that could not be written fails a run that would end well.
  bool lost = host.writeFailed();
  // The game's own line says which level file did not open; this one says where it was sought.
  if (!place.levelsFound &&
      machine.ConsoleOutput().find(kLevelFileDidNotOpen) != std::string::npos) {
    err << "rotorflug: " << MissingLevelsLine(place) << '\n';
  }
  if (!record.Close(error)) {
    err << "rotorflug: " << error << '\n';
    lost = true;
  }
  if (window) {
    window->Finish(machine);
    int width = 0, height = 0;
    std::string why;
    if (!settingsPath.empty() && window->LastWindowSize(width, height) &&
        !SaveWindowSize(settingsPath, width, height, why)) {
      err << "rotorflug: the window's size is not kept: " << why << '\n';
    }
    // A player who started the game from a desktop sees no terminal.
    const std::string& console = machine.ConsoleOutput();
    std::size_t report = console.rfind("Runtime error ");
    if (code != 0 && code != kExitTimeLimit && report != std::string::npos) {
      window->ShowError(hosts::Cp437ToUtf8(console.substr(report)));
    }
  }
  err.flush();
  if (hosts::StopSignal() != 0) return hosts::ExitCodeOfSignal(hosts::StopSignal());
  if (lost && code == 0) return kExitOutputLost;
  return code;
}

int RunRotorflug(int argc, char** argv, const std::function<void()>& game) {
  return RunRotorflug(argc, argv, game, std::cout, std::cerr);
}

}  // namespace app
