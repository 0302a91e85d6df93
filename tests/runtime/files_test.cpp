// File access with its pending error code, and the fatal error report.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/program.h"
#include "support/pc_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the byte-wise file calls on real files in a fresh temporary directory and checks the error
// code they leave behind. A failing call stores its code in IoError, a success leaves an earlier
// code standing, and TakeIoError returns the code and clears it to 0. Tests therefore use
// TakeIoError to start clean again and read IoError where the code must stay pending. Put and Get
// use plain streams, so contents are checked without the calls under test. The last tests run
// CheckIo under RunProgram and compare its console report with PlaceOf.
class FilesTest : public rotorflug::testing::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetRuntimeState();
    std::string pattern = ::testing::TempDir() + "rotorflug-files-XXXXXX";
    // mkdtemp overwrites the six X in place, so the string must be writable and holds the real
    // directory name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // an unprivileged user must reach the files inside
  }
  void TearDown() override {
    fs::remove_all(dir_);
    PcTest::TearDown();
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  void Put(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Get(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    // The default-constructed second iterator marks the end of the stream. A file that cannot be
    // opened gives an empty result, just like a file of length zero.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  FileVar Bound(const std::string& name) const {
    FileVar f;
    // The variable comes back bound but not open; the test then chooses between OpenFile,
    // CreateFile and OpenFileForReading.
    BindFile(f, PathOf(name));
    return f;
  }

  std::string dir_;
};

TEST_F(FilesTest, MissingFileIsReportedOnceThenTaken) {
  FileVar f = Bound("lev1.lev");
  OpenFile(f);
  EXPECT_EQ(f.state, FileState::kClosed);
  EXPECT_EQ(TakeIoError(), io::kFileNotFound);
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(FilesTest, MissingDirectoryIsPathNotFound) {
  FileVar f = Bound("no-such-dir/l.dat");
  OpenFile(f);
  EXPECT_EQ(TakeIoError(), io::kPathNotFound);
  // Creating makes the file but not the directory above it, so the code is the same as for
  // opening.
  CreateFile(f);
  EXPECT_EQ(TakeIoError(), io::kPathNotFound);
}

TEST_F(FilesTest, WrittenBytesReadBackAndReadingPastTheEndLeavesTheByte) {
  FileVar f = Bound("l.dat");
  CreateFile(f);
  EXPECT_EQ(f.recordSize, 1);
  // 0x00 and 0xFF are the bytes that string handling or a mix-up with an end-of-file value would
  // spoil.
  for (std::uint8_t b : {0x41, 0x00, 0xFF}) WriteFileByte(f, b);
  CloseFile(f);
  ASSERT_EQ(IoError, 0);
  EXPECT_EQ(Get("l.dat"), (Bytes{0x41, 0x00, 0xFF}));

  OpenFile(f);
  Bytes got;
  // 0x55 is not among the written bytes, so a read that failed to store anything would show up in
  // got.
  std::uint8_t v = 0x55;
  for (int i = 0; i < 3; ++i) {
    ReadFileByte(f, v);
    got.push_back(v);
  }
  EXPECT_EQ(got, (Bytes{0x41, 0x00, 0xFF}));
  ASSERT_EQ(IoError, 0);

  // The fourth read finds no byte, so v must still hold 0xFF from the third.
  ReadFileByte(f, v);
  EXPECT_EQ(IoError, io::kReadPastEnd);
  EXPECT_EQ(v, 0xFF);
  CloseFile(f);  // still closes, and the end-of-file code stays pending
  EXPECT_EQ(f.state, FileState::kClosed);
  EXPECT_EQ(TakeIoError(), io::kReadPastEnd);
  ReadFileByte(f, v);
  EXPECT_EQ(TakeIoError(), io::kNotOpen);
}

TEST_F(FilesTest, FileVariablesNotBoundOrNotOpenAreRefused) {
  // The two codes are those expected from a variable never bound and from one bound to a missing
  // file but not open. CreateFile has 0 for the second, because a missing file is just what it
  // makes.
  struct Case {
    const char* operation;
    std::function<void(FileVar&)> run;
    std::uint16_t unbound;
    std::uint16_t closed;
  };
  // The ReadFileByte case captures v by reference; the check after the loop shows that refused
  // reads left the 9 alone.
  std::uint8_t v = 9;
  const std::vector<Case> cases = {
      {"OpenFile", [](FileVar& f) { OpenFile(f); }, io::kNotBound, io::kFileNotFound},
      {"CreateFile", [](FileVar& f) { CreateFile(f); }, io::kNotBound, 0},
      {"CloseFile", [](FileVar& f) { CloseFile(f); }, io::kNotOpen, io::kNotOpen},
      {"ReadFileByte", [&](FileVar& f) { ReadFileByte(f, v); }, io::kNotOpen, io::kNotOpen},
      {"WriteFileByte", [](FileVar& f) { WriteFileByte(f, 1); }, io::kNotOpen, io::kNotOpen},
      {"FileLength", [](FileVar& f) { EXPECT_EQ(FileLength(f), 0); }, io::kNotOpen, io::kNotOpen},
      {"EraseFile", [](FileVar& f) { EraseFile(f); }, io::kNotBound, io::kFileNotFound},
      {"RenameFile", [&](FileVar& f) { RenameFile(f, PathOf("other")); }, io::kNotBound,
       io::kFileNotFound},
  };
  for (const Case& c : cases) {
    FileVar unbound;
    c.run(unbound);
    EXPECT_EQ(TakeIoError(), c.unbound) << c.operation << " unbound";
    // Each operation gets a file name of its own. With a shared name, the file made by CreateFile
    // would be found by EraseFile and RenameFile, which expect none.
    FileVar closed = Bound(std::string("missing-") + c.operation);
    c.run(closed);
    EXPECT_EQ(TakeIoError(), c.closed) << c.operation << " bound, closed";
    // CreateFile succeeds in this round and leaves its variable open.
    if (closed.state == FileState::kOpen) CloseFile(closed);
  }
  EXPECT_EQ(v, 9);
  EXPECT_EQ(IoError, 0);
}

TEST_F(FilesTest, PendingErrorSkipsNothingAndALaterFailureReplacesIt) {
  FileVar missing = Bound("lev7.lev");
  OpenFile(missing);
  ASSERT_EQ(IoError, io::kFileNotFound);

  FileVar f = Bound("l.dat");
  CreateFile(f);
  WriteFileByte(f, 42);
  CloseFile(f);
  EXPECT_EQ(Get("l.dat"), Bytes{42});
  EXPECT_EQ(IoError, io::kFileNotFound);  // success does not clear it

  // Closing a second time fails, and its code takes the place of the pending kFileNotFound.
  CloseFile(f);
  EXPECT_EQ(TakeIoError(), io::kNotOpen);
}

TEST_F(FilesTest, OpeningAnOpenFileClosesItFirst) {
  Put("lev1.lev", {1, 2, 3});
  FileVar f = Bound("lev1.lev");
  std::uint8_t v = 0;
  OpenFile(f);
  ReadFileByte(f, v);
  OpenFile(f);  // back at the start, on one handle only
  ReadFileByte(f, v);
  EXPECT_EQ(v, 1);
  CloseFile(f);
  EXPECT_EQ(IoError, 0);
  // Opening many times over without closing must not run out of handles.
  for (int i = 0; i < 40; ++i) OpenFile(f);
  EXPECT_EQ(TakeIoError(), 0);
  CloseFile(f);
}

TEST_F(FilesTest, FileLengthKeepsThePosition) {
  Put("lev2.lev", {1, 2, 3, 4, 5});
  FileVar f = Bound("lev2.lev");
  OpenFile(f);
  std::uint8_t v = 0;
  ReadFileByte(f, v);
  // One byte has been read, so the position is 1. The next read must give 2; a length call that
  // moved to the start would give 1, and one that stayed at the end would read nothing.
  EXPECT_EQ(FileLength(f), 5);
  ReadFileByte(f, v);
  EXPECT_EQ(v, 2);
  CloseFile(f);
  EXPECT_EQ(IoError, 0);
}

TEST_F(FilesTest, CreateCutsAnExistingFileAndEraseRemovesIt) {
  Put("l.dat", Bytes(60, 7));
  FileVar f = Bound("l.dat");
  CreateFile(f);
  // The variable is open right after CreateFile, so the length can be asked at once: 0 instead of
  // the former 60.
  EXPECT_EQ(FileLength(f), 0);
  CloseFile(f);
  EraseFile(f);
  EXPECT_EQ(IoError, 0);
  EXPECT_FALSE(fs::exists(PathOf("l.dat")));
  EraseFile(f);
  EXPECT_EQ(TakeIoError(), io::kFileNotFound);
}

TEST_F(FilesTest, RenameReplacesTheTargetInOneStep) {
  Put("l.dat", {1, 2});
  FileVar fresh = Bound("l.new");
  CreateFile(fresh);
  WriteFileByte(fresh, 7);
  // Renaming is refused while the variable is open and leaves it usable, so the same call succeeds
  // after CloseFile.
  RenameFile(fresh, PathOf("l.dat"));
  EXPECT_EQ(TakeIoError(), io::kAccessDenied);  // still open
  CloseFile(fresh);
  RenameFile(fresh, PathOf("l.dat"));
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get("l.dat"), Bytes{7});
  EXPECT_FALSE(fs::exists(PathOf("l.new")));
  EXPECT_EQ(fresh.name, PathOf("l.dat"));  // the variable follows its file
}

TEST_F(FilesTest, LongNamesAreKeptWhole) {
  std::string sub(90, 'd');
  fs::create_directory(PathOf(sub));
  // The part below dir_ is 90 + 1 + 44 = 135 characters long.
  std::string name = sub + "/" + std::string(40, 'n') + ".dat";
  FileVar f = Bound(name);
  EXPECT_EQ(f.name, PathOf(name));
  CreateFile(f);
  WriteFileByte(f, 3);
  CloseFile(f);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get(name), Bytes{3});
}

// A file that may not grow (the size limit of the process, as a full disk
// makes it): the byte is not written.
TEST_F(FilesTest, FullDiskIsReportedWhenNothingWasWritten) {
  FileVar f = Bound("l.dat");
  // The limit applies to a whole process, so it is set in a child and the test process can go on
  // writing files. SIGXFSZ must be ignored there, since by default it kills the process before the
  // write can report an error. Leaving through _exit skips TearDown, which would delete the
  // directory under the parent; the exit code names the step that failed.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    CreateFile(f);
    if (TakeIoError() != 0) ::_exit(1);
    // The error must be there right after the write, so the byte may not wait in a buffer until
    // CloseFile.
    WriteFileByte(f, 1);
    if (TakeIoError() != io::kDiskFull) ::_exit(2);
    CloseFile(f);
    ::_exit(f.state == FileState::kClosed ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get("l.dat"), Bytes{});
}

// A read-only file fails OpenFile (reading and writing) and opens with
// OpenFileForReading, which then reads but refuses to write: for root as
// for a player, since the file's mode alone makes it read-only.
TEST_F(FilesTest, ReadOnlyFileOpensForReadingOnly) {
  Put("l.dat", Bytes(60, 7));
  ::chmod(PathOf("l.dat").c_str(), 0444);
  // Returns the number of the first step that went wrong, or 0. A failed EXPECT in a forked child
  // would not reach the parent, whereas this number can serve as the exit code.
  auto attempt = [this]() -> int {
    FileVar f = Bound("l.dat");
    OpenFile(f);
    if (TakeIoError() != io::kAccessDenied) return 1;
    OpenFileForReading(f);
    if (TakeIoError() != 0) return 2;
    std::uint8_t v = 0;
    ReadFileByte(f, v);
    if (TakeIoError() != 0 || v != 7) return 3;
    WriteFileByte(f, 1);
    if (TakeIoError() != io::kAccessDenied) return 4;
    CloseFile(f);
    return TakeIoError() == 0 ? 0 : 5;
  };
  EXPECT_EQ(attempt(), 0);
  if (::geteuid() != 0) return;
  // And as an unprivileged user, whom the system itself refuses.
  constexpr int kCannotDrop = 77;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. 77 lies outside the 0 to 5 of attempt, so the parent can tell a skip from a failure.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kCannotDrop);
    ::_exit(attempt());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDrop) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FilesTest, CheckIoReportsThePlaceAndEndsWithTheCode) {
  struct Case {
    std::uint16_t code;
    const char* digits;
  };
  for (Case c : {Case{2, "002"}, Case{5, "005"}, Case{100, "100"}, Case{162, "162"}}) {
    // A new machine for each code keeps the reports of earlier rounds out of the console text
    // compared below.
    machine_.reset();
    Reboot({});
    IoError = c.code;
    // The offset in the report is the source line of the check, in hexadecimal. The assignment and
    // CheckIo must therefore share one line, which is why the formatter is switched off around
    // them.
    unsigned line = 0;
    int exitCode = RunProgram([&] {
      // clang-format off
      line = __LINE__; CheckIo();
      // clang-format on
    });
    EXPECT_EQ(exitCode, c.code);
    // Only the segment is used from this place; it is the same throughout a source file, while the
    // offset here belongs to another line.
    ErrorPlace here = PlaceOf(std::source_location::current());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %s at %04X:%04X.\r\n", c.digits,
                  here.segment, line);
    EXPECT_EQ(machine().ConsoleOutput(), expected);
    EXPECT_TRUE(
        std::regex_match(machine().ConsoleOutput(),
                         std::regex("Runtime error \\d{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")));
  }
}

TEST_F(FilesTest, CheckIoWithNothingPendingReturnsSilently) {
  // RunProgram gives -1 when the body returns without ending the program.
  EXPECT_EQ(RunProgram([] { CheckIo(); }), -1);
  EXPECT_EQ(machine().ConsoleOutput(), "");
}

TEST(ErrorPlaces, EachCheckSiteHasItsOwnFixedPlace) {
  // The two calls must stay on separate lines, because the offset comes from the line.
  auto a = PlaceOf(std::source_location::current());
  auto b = PlaceOf(std::source_location::current());
  EXPECT_NE(a.offset, b.offset);
  EXPECT_EQ(a.segment, b.segment);  // same file
  // The lambda holds a single call site, so calling it repeatedly must give one and the same
  // place.
  auto again = [] { return PlaceOf(std::source_location::current()); };
  EXPECT_EQ(again().segment, again().segment);
  EXPECT_EQ(again().offset, again().offset);
}

}  // namespace
