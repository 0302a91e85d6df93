// A file whose mode has no write bit is read-only as DOS's attribute makes a
// file: opened for reading only, never written, cut, erased or replaced, for
// whoever runs the program, root included.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DosAccess;
using platform::DosFiles;
namespace dos = platform::dos;

class DosFilesReadOnly : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }

  static void Put(const fs::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  rotorflug::testing::ScratchDir scratch_{"rf_read_only"};
  const fs::path& dir_ = scratch_.path();
};

struct Attempt {
  const char* what;
  // Works on the read-only `table`; `fresh` is a writable file beside it.
  std::function<std::uint16_t(DosFiles&, const fs::path& table, const fs::path& fresh)> run;
};

TEST_F(DosFilesReadOnly, EveryWayOfChangingTheFileIsAccessDenied) {
  const std::vector<Attempt> attempts = {
      {"open for writing",
       [](DosFiles& files, const fs::path& table, const fs::path&) {
         std::uint16_t h = 0;
         return files.Open(table.string(), DosAccess::kWrite, h);
       }},
      {"open for reading and writing",
       [](DosFiles& files, const fs::path& table, const fs::path&) {
         std::uint16_t h = 0;
         return files.Open(table.string(), DosAccess::kReadWrite, h);
       }},
      {"create (cut to length 0)",
       [](DosFiles& files, const fs::path& table, const fs::path&) {
         std::uint16_t h = 0;
         return files.Create(table.string(), h);
       }},
      {"erase", [](DosFiles& files, const fs::path& table,
                   const fs::path&) { return files.Delete(table.string()); }},
      {"replace by renaming another file onto it",
       [](DosFiles& files, const fs::path& table, const fs::path& fresh) {
         return files.Rename(fresh.string(), table.string());
       }},
  };
  // Read-only with or without the bits that do not write.
  for (mode_t mode : {0444, 0400, 0555, 0000}) {
    for (const Attempt& a : attempts) {
      std::ostringstream trace;
      trace << a.what << ", mode " << std::oct << mode;
      SCOPED_TRACE(trace.str());
      fs::path table = dir_ / "l.dat", fresh = dir_ / "l.dat.new.1";
      Put(table, "old table", mode);
      Put(fresh, "new table", 0644);
      DosFiles files;
      EXPECT_EQ(a.run(files, table, fresh), dos::kAccessDenied);
      EXPECT_EQ(ModeOf(table), mode);
      ::chmod(table.c_str(), 0644);  // readable again, to look inside
      EXPECT_EQ(Get(table), "old table");
      EXPECT_EQ(Get(fresh), "new table");
      fs::remove(table);
      fs::remove(fresh);
    }
  }
}

// Reading is what a read-only file is for; it may also be moved, as DOS
// renames a read-only file, and keeps its attribute where it goes.
TEST_F(DosFilesReadOnly, ItIsReadAndMovedButWritesThroughTheHandleAreRefused) {
  fs::path table = dir_ / "l.dat";
  Put(table, "old table", 0444);
  DosFiles files;
  std::uint16_t h = 0;
  ASSERT_EQ(files.Open(table.string(), DosAccess::kRead, h), 0);
  std::uint8_t bytes[16] = {};
  std::uint16_t done = 0;
  EXPECT_EQ(files.Read(h, bytes, sizeof bytes, done), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), done), "old table");
  std::uint8_t byte = 1;
  EXPECT_EQ(files.Write(h, &byte, 1, done), dos::kAccessDenied);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(files.Close(h), 0);

  fs::path moved = dir_ / "old.dat";
  EXPECT_EQ(files.Rename(table.string(), moved.string()), 0);
  EXPECT_FALSE(fs::exists(table));
  EXPECT_EQ(Get(moved), "old table");
  EXPECT_EQ(ModeOf(moved), 0444u);
  EXPECT_EQ(files.Delete(moved.string()), dos::kAccessDenied);
}

// The owner's write bit makes the file a normal one again.
TEST_F(DosFilesReadOnly, AFileWithAWriteBitIsCutReplacedAndErased) {
  for (mode_t mode : {0644, 0600}) {
    SCOPED_TRACE(mode);
    fs::path table = dir_ / "l.dat", fresh = dir_ / "l.dat.new.1";
    Put(table, "old table", mode);
    Put(fresh, "new table", 0644);
    DosFiles files;
    std::uint16_t h = 0;
    ASSERT_EQ(files.Create(table.string(), h), 0);
    EXPECT_EQ(files.Close(h), 0);
    EXPECT_EQ(Get(table), "");
    EXPECT_EQ(files.Rename(fresh.string(), table.string()), 0);
    EXPECT_EQ(Get(table), "new table");
    EXPECT_EQ(files.Delete(table.string()), 0);
    EXPECT_FALSE(fs::exists(table));
  }
}

}  // namespace
