// DOS's "create unique file": every call makes a file of its own beside the
// stem, never one that is there already, from one program or two.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos_files.h"

namespace {

namespace fs = std::filesystem;

// Leftovers are removed first because process ids come round again, and the tests count what lies
// in the directory.
fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("rf_unique_" + name + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(DosFilesUnique, EveryCallGetsAFileOfItsOwn) {
  fs::path dir = FreshDir("calls");
  std::string stem = (dir / "l.dat.new.").string();
  platform::DosFiles a, b;
  std::set<std::string> paths;
  // Two objects in turn, then the first again: neither may repeat a name the other has used or one
  // of its own.
  for (platform::DosFiles* files : {&a, &b, &a}) {
    std::string path;
    std::uint16_t h = 0;
    ASSERT_EQ(files->CreateUnique(stem, path, h), 0);
    EXPECT_EQ(path.rfind(stem, 0), 0u) << path;
    EXPECT_GT(path.size(), stem.size());
    std::uint8_t byte = 7;
    std::uint16_t done = 0;
    EXPECT_EQ(files->Write(h, &byte, 1, done), 0);
    EXPECT_EQ(files->Close(h), 0);
    paths.insert(path);
  }
  // The set drops equal paths, so three entries mean three different names.
  EXPECT_EQ(paths.size(), 3u);
  // One byte was written per call, so a file that two calls had shared or cut would show here.
  for (const std::string& p : paths) EXPECT_EQ(fs::file_size(p), 1u);
  fs::remove_all(dir);
}

// A second process making files with the same stem at the same time.
TEST(DosFilesUnique, TwoProcessesNeverShareAFile) {
  fs::path dir = FreshDir("processes");
  std::string stem = (dir / "t.").string();
  pid_t child = fork();
  if (child == 0) {
    platform::DosFiles files;
    for (int i = 0; i < 50; ++i) {
      std::string path;
      std::uint16_t h = 0;
      if (files.CreateUnique(stem, path, h) != 0) _exit(1);
      files.Close(h);
    }
    // _exit ends the copy without running the test program's own exit work a second time.
    _exit(0);
  }
  platform::DosFiles files;
  for (int i = 0; i < 50; ++i) {
    std::string path;
    std::uint16_t h = 0;
    ASSERT_EQ(files.CreateUnique(stem, path, h), 0);
    files.Close(h);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Both processes made 50 files. A shared name would leave fewer than 100, and the count is only
  // final after the wait above.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 100);
  fs::remove_all(dir);
}

TEST(DosFilesUnique, MissingDirectoryIsPathNotFound) {
  fs::path dir = FreshDir("missing");
  platform::DosFiles files;
  std::string path = "unchanged";
  std::uint16_t h = 0;
  EXPECT_EQ(files.CreateUnique((dir / "no" / "x.").string(), path, h), 3);
  // A failed call must leave the caller's path as it was.
  EXPECT_EQ(path, "unchanged");
  fs::remove_all(dir);
}

}  // namespace
