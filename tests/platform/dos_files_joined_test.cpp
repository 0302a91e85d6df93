// The program's directory joined with a read-only one: what is only read may
// come from either, what is written always goes to the program's own
// directory, which is made when the first file is created in it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_files.h"

namespace {

namespace fs = std::filesystem;
using platform::DosAccess;
using platform::DosFiles;

fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("rf_joined_" + name + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a read-only open of `path` reads, or "error N".
std::string ReadAll(DosFiles& files, const fs::path& path) {
  std::uint16_t h = 0;
  if (std::uint16_t e = files.Open(path.string(), DosAccess::kRead, h)) {
    return "error " + std::to_string(e);
  }
  std::string bytes(64, '\0');
  std::uint16_t done = 0;
  files.Read(h, reinterpret_cast<std::uint8_t*>(bytes.data()), 64, done);
  files.Close(h);
  return bytes.substr(0, done);
}

TEST(DosFilesJoined, ReadingFindsTheReadOnlyFilesWritingNeverReachesThem) {
  fs::path root = FreshDir("read");
  fs::path data = root / "home" / "data";  // not there yet
  fs::path shared = root / "share";
  fs::create_directories(shared / "sub");
  Put(shared / "lev1.lev", "level one");
  Put(shared / "l.dat", "shared table");
  Put(shared / "sub" / "x", "deeper");
  DosFiles files;
  files.JoinReadOnlyDirectory((data / "").string(), shared.string());

  EXPECT_EQ(ReadAll(files, data / "lev1.lev"), "level one");
  // The program's directory is there to the program before it is made: a
  // file in it is missing, never its path.
  EXPECT_EQ(ReadAll(files, data / "lev2.lev"), "error 2");
  EXPECT_EQ(ReadAll(files, data / "sub" / "x"), "error 3");  // only the directory itself
  std::uint16_t h = 0;
  // Opened for writing, a file is the program directory's own or none.
  EXPECT_EQ(files.Open((data / "l.dat").string(), DosAccess::kReadWrite, h), 2);
  EXPECT_EQ(files.Open((data / "lev1.lev").string(), DosAccess::kWrite, h), 2);
  EXPECT_EQ(files.Delete((data / "l.dat").string()), 2);
  EXPECT_FALSE(fs::exists(data));

  // A file of the program's own directory comes first.
  fs::create_directories(data);
  Put(data / "lev1.lev", "my own");
  EXPECT_EQ(ReadAll(files, data / "lev1.lev"), "my own");
  EXPECT_EQ(ReadAll(files, data / "lev2.lev"), "error 2");
  fs::remove_all(root);
}

TEST(DosFilesJoined, TheFirstFileCreatedMakesTheDirectory) {
  for (bool unique : {false, true}) {
    SCOPED_TRACE(unique ? "create unique" : "create");
    fs::path root = FreshDir(unique ? "unique" : "create");
    fs::path data = root / "home" / ".local" / "share" / "game";
    fs::path shared = root / "share";
    fs::create_directories(shared);
    DosFiles files;
    files.JoinReadOnlyDirectory(data.string(), shared.string());
    std::uint16_t h = 0;
    std::string path = (data / "l.dat").string();
    if (unique) {
      ASSERT_EQ(files.CreateUnique((data / "l.dat.").string(), path, h), 0);
    } else {
      ASSERT_EQ(files.Create(path, h), 0);
    }
    EXPECT_EQ(files.Close(h), 0);
    EXPECT_TRUE(fs::is_regular_file(path));
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(shared));
    // Elsewhere nothing is made.
    EXPECT_EQ(files.Create((root / "other" / "l.dat").string(), h), 3);
    EXPECT_FALSE(fs::exists(root / "other"));
    fs::remove_all(root);
  }
}

}  // namespace
