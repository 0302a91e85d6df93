// The processor time the desktop host takes in a real window on a virtual X
// display of its own (Xvfb, SDL's dummy sound card): waiting on the title
// screen and flying an empty level, each over 10 s of real time, at the
// window's start size and at 320 x 240 in whole pixels; beside each, the
// processor time of the X server itself.
//
// Usage: desktop_cpu_use [PROGRAM]   (default: the rotorflug beside it)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_display.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using rotorflug::testing::Child;
using rotorflug::testing::VirtualDisplay;

constexpr auto kMeasured = 10s;

// Picks the joystick at the prompt and calibrates it; the title screen then
// fades in and waits for a button, still, from about 3.3 s on.
constexpr const char* kToTitle =
    "500 joy-down 1\n600 joy-up 1\n"
    "1000 joy-axis -1\n1300 joy-axis 1\n1600 joy-axis 0\n"
    "1800 joy-down 1\n1900 joy-up 1\n";
// The same, then the first level from 6.9 s on.
constexpr const char* kToPlay = "6000 joy-down 1\n6100 joy-up 1\n";

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// The processor time that process `pid` has taken, in seconds: the run time
// of each of its threads, in nanoseconds (the clock ticks of /proc/PID/stat
// are 10 ms, too coarse for a share of half a percent).
double CpuSeconds(pid_t pid) {
  double total = 0.0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "schedstat");
    double ns = 0.0;
    if (f >> ns) total += ns / 1e9;
  }
  return total;
}

// The X server this program started (a child named Xvfb), or -1.
pid_t XServerPid() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != "Xvfb") continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent && parent == getpid()) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program =
      argc > 1 ? argv[1]
               : (fs::read_symlink("/proc/self/exe").parent_path() / "rotorflug").string();
  if (!fs::exists(program)) {
    std::fprintf(stderr, "desktop_cpu_use: no %s\n", program.c_str());
    return 2;
  }
  VirtualDisplay x;
  std::string why;
  if (!x.Start(why)) {
    std::fprintf(stderr, "desktop_cpu_use: no virtual display: %s\n", why.c_str());
    return 2;
  }

  // Six empty levels of 200 rows, nearly two minutes of flying each, and a
  // settings file of the run's own, never the player's.
  const fs::path dir = fs::temp_directory_path() / ("desktop_cpu_use_" + std::to_string(getpid()));
  fs::create_directories(dir / "data");
  for (int n = 1; n <= 6; ++n) {
    WriteText(dir / "data" / ("lev" + std::to_string(n) + ".lev"), std::string(16 * 200, '\0'));
  }
  WriteText(dir / "title.txt", kToTitle);
  WriteText(dir / "play.txt", std::string(kToTitle) + kToPlay);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (dir / "pictures").c_str(), 1);

  const std::string title = (dir / "title.txt").string(), play = (dir / "play.txt").string();
  struct Measure {
    const char* what;
    std::vector<std::string> args;
    std::chrono::seconds from;  // real time after the start
  } measures[] = {
      {"title screen, 960 x 720", {"--script", title}, 4s},
      {"playing, 960 x 720", {"--script", play}, 8s},
      {"title screen, 320 x 240 whole pixels",
       {"--integer-scale", "--scale", "1", "--script", title},
       4s},
      {"playing, 320 x 240 whole pixels",
       {"--integer-scale", "--scale", "1", "--script", play},
       8s},
  };
  const pid_t server = XServerPid();
  for (const Measure& m : measures) {
    std::vector<std::string> args = {"--data-dir", (dir / "data").string()};
    args.insert(args.end(), m.args.begin(), m.args.end());
    Child game(program, args, x.name(), (dir / "game").string());
    std::this_thread::sleep_for(m.from);
    const double before = CpuSeconds(game.pid());
    const double serverBefore = server > 0 ? CpuSeconds(server) : 0.0;
    std::this_thread::sleep_for(kMeasured);
    const double used = CpuSeconds(game.pid()) - before;
    const double serverUsed = server > 0 ? CpuSeconds(server) - serverBefore : 0.0;
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    // Xvfb's own share beside it: the picture the game sends is drawn there.
    std::printf("%-40s %5.2f %% of one core, Xvfb %5.2f %%\n", m.what, 100.0 * used / seconds,
                100.0 * serverUsed / seconds);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
