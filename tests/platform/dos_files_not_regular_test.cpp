// Where a file is expected, a FIFO, a device or a directory is refused at
// once with access denied, whichever way it is opened, and left as it was.
// As a lock it locks nothing, and says so: the table is written all the same.
// An open that waited for a FIFO's other end would never return: the alarm
// ends the test program then.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DosAccess;
using platform::DosFiles;
namespace dos = platform::dos;

class DosFilesNotRegular : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    ::alarm(60);
  }
  void TearDown() override { ::alarm(0); }
  rotorflug::testing::ScratchDir scratch_{"rf_not_regular"};
  const fs::path& dir_ = scratch_.path();
};

struct Kind {
  const char* what;
  std::function<void(const fs::path&)> make;
  fs::file_type type;  // what stays there
};

struct Opening {
  const char* what;
  std::function<std::uint16_t(DosFiles&, const std::string&, std::uint16_t&)> run;
  bool locksNothing = false;  // answers with a handle that holds nothing, and a warning
};

TEST_F(DosFilesNotRegular, EveryOpeningIsAccessDeniedAndNothingWaits) {
  const std::vector<Kind> kinds = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       fs::file_type::fifo},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       fs::file_type::character},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::character},
  };
  const std::vector<Opening> openings = {
      {"open for reading", [](DosFiles& f, const std::string& p,
                              std::uint16_t& h) { return f.Open(p, DosAccess::kRead, h); }},
      {"open for writing", [](DosFiles& f, const std::string& p,
                              std::uint16_t& h) { return f.Open(p, DosAccess::kWrite, h); }},
      {"open for reading and writing",
       [](DosFiles& f, const std::string& p, std::uint16_t& h) {
         return f.Open(p, DosAccess::kReadWrite, h);
       }},
      {"create",
       [](DosFiles& f, const std::string& p, std::uint16_t& h) { return f.Create(p, h); }},
      {"lock", [](DosFiles& f, const std::string& p, std::uint16_t& h) { return f.Lock(p, h); },
       true},
  };
  for (const Kind& k : kinds) {
    for (const Opening& o : openings) {
      SCOPED_TRACE(std::string(o.what) + " a " + k.what);
      fs::path path = dir_ / "l.dat";
      k.make(path);
      DosFiles files;
      std::uint16_t h = 0;
      if (o.locksNothing) {
        EXPECT_EQ(o.run(files, path.string(), h), 0);
        const std::vector<std::string> warnings = files.TakeWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(path.string() + ": ", 0), 0u) << warnings[0];
        EXPECT_EQ(files.Unlock(h, path.string()), 0);
      } else {
        EXPECT_EQ(o.run(files, path.string(), h), dos::kAccessDenied);
        ASSERT_TRUE(files.lastFailure());
        EXPECT_EQ(files.lastFailure()->path, path.string());
      }
      EXPECT_EQ(fs::symlink_status(path).type() == fs::file_type::symlink
                    ? fs::status(path).type()
                    : fs::symlink_status(path).type(),
                k.type);
      // No handle was taken: the next file gets the first one.
      std::uint16_t next = 0;
      ASSERT_EQ(files.Create((dir_ / "other").string(), next), 0);
      EXPECT_EQ(next, 5);
      files.Close(next);
      fs::remove_all(path);
    }
  }
}

}  // namespace
