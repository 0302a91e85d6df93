// The autopilot's game, recorded as a script, replays exactly in the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunProgram(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The autopilot's game is a demo: recorded, it replays to the same trace
// from its own start, but neither it nor its replay ever writes the player's
// own l.dat, which stays as it was.
TEST(AutopilotReplayTest, ARecordedDemoReplaysToTheSameTraceAndLeavesThePlayersTableAlone) {
  const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
  if (bin == nullptr) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
  fs::path exe = fs::path(bin) / "rotorflug";
  fs::path root = fs::path(::testing::TempDir()) / ("replay_" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* d : {"played", "replayed"}) {
    fs::create_directories(root / d);
    for (int n = 1; n <= 6; ++n) {
      std::string lev = "lev" + std::to_string(n) + ".lev";
      fs::copy_file(fs::path(bin) / lev, root / d / lev);
    }
  }
  ASSERT_EQ(RunProgram({exe, "--headless", "--autopilot", "--data-dir", root / "played", "--trace",
                        root / "played.jsonl", "--record", root / "game.txt"}),
            0);
  EXPECT_FALSE(fs::exists(root / "played" / "l.dat"));
  ASSERT_EQ(RunProgram({exe, "--headless", "--data-dir", root / "replayed", "--script",
                        root / "game.txt", "--trace", root / "replayed.jsonl"}),
            0);
  std::string played = Slurp(root / "played.jsonl");
  EXPECT_NE(played.find("\"name\":\"exit\""), std::string::npos);
  EXPECT_EQ(played.find("\"crashed\":true"), std::string::npos);
  EXPECT_EQ(played, Slurp(root / "replayed.jsonl"));
  EXPECT_FALSE(fs::exists(root / "replayed" / "l.dat"));

  // A player's table beside the levels: the demo plays and leaves it as it was.
  const std::string table(60, '\x21');
  {
    std::ofstream f(root / "played" / "l.dat", std::ios::binary);
    f << table;
  }
  ASSERT_EQ(RunProgram({exe, "--headless", "--autopilot", "--data-dir", root / "played"}), 0);
  EXPECT_EQ(Slurp(root / "played" / "l.dat"), table);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "played"), fs::directory_iterator{}), 7);
  fs::remove_all(root);
}

}  // namespace
