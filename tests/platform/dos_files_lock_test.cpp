// The lock file: copies of the program that change one file under its lock
// take turns and lose no change, and the last one takes the lock file away.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

int ReadCount(const fs::path& path) {
  int n = 0;
  std::ifstream(path) >> n;
  return n;
}

TEST(DosFilesLock, CopiesTakeTurnsAndLoseNoChange) {
  const rotorflug::testing::ScratchDir scratch("rf_lock");
  ASSERT_TRUE(scratch.made());
  const fs::path count = scratch.path() / "count", lock = scratch.path() / "count.lock";
  std::ofstream(count) << 0;
  constexpr int kCopies = 4, kRounds = 200;
  std::vector<pid_t> copies;
  for (int c = 0; c < kCopies; ++c) {
    pid_t pid = fork();
    if (pid == 0) {
      platform::DosFiles files;
      for (int i = 0; i < kRounds; ++i) {
        std::uint16_t h = 0;
        if (files.Lock(lock.string(), h) != 0) _exit(1);
        int n = ReadCount(count);
        sched_yield();  // another copy would change the file now, if it could
        std::ofstream(count) << n + 1;
        if (files.Unlock(h, lock.string()) != 0) _exit(2);
      }
      _exit(0);
    }
    copies.push_back(pid);
  }
  for (pid_t pid : copies) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(ReadCount(count), kCopies * kRounds);
  EXPECT_FALSE(fs::exists(lock));
}

// The host hears of each lock held and let go (by Unlock or Close), and of
// nothing else.

TEST(DosFilesLock, TheHostHearsWhenALockIsHeldAndLetGo) {
  const rotorflug::testing::ScratchDir scratch("rf_lock_hook");
  ASSERT_TRUE(scratch.made());
  const std::string lock = (scratch.path() / "t.lock").string();
  const std::string plain = (scratch.path() / "t.dat").string();
  platform::DosFiles files;
  std::vector<std::string> heard;
  files.SetLockHook([&](const std::string& path, bool held) {
    heard.push_back(std::string(held ? "+" : "-").append(fs::path(path).filename().string()));
  });
  std::uint16_t h = 0;
  ASSERT_EQ(files.Lock(lock, h), 0);
  ASSERT_EQ(files.Unlock(h, lock), 0);
  ASSERT_EQ(files.Lock(lock, h), 0);
  ASSERT_EQ(files.Close(h), 0);
  ASSERT_EQ(files.Create(plain, h), 0);
  ASSERT_EQ(files.Close(h), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"+t.lock", "-t.lock", "+t.lock", "-t.lock"}));
}

}  // namespace
