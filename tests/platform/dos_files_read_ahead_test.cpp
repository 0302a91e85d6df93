// A handle read a byte at a time reads ahead, and the program sees no sign
// of it: the same bytes, positions and end of file as reading the file
// itself, and what was written meanwhile, through another handle or by
// another copy of the program whose lock this one then takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DosAccess;
using platform::DosFiles;
using platform::DosSeek;

// A file of n bytes, byte i being i * 7 mod 251: no run repeats within a buffer.
std::string Pattern(std::size_t n) {
  // Since 251 is prime and does not divide 7, the bytes take the values 0 to 250 and neighbours
  // always differ: byte 35 is 245, byte 36 is 252 mod 251 = 1. Data read from a slightly wrong
  // offset therefore compares unequal.
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

void Put(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads `count` bytes, as the program asks for them, `chunk` at a time; the
// bytes until the end of file.
std::string ReadBytes(DosFiles& files, std::uint16_t h, std::size_t count, std::uint16_t chunk) {
  // Each pass asks for a whole chunk, so the result can be longer than `count`: 4500 bytes by 700
  // take seven reads and give 4900. `chunk` must not exceed the 5000 bytes of the buffer. `done`
  // starts at 0 each pass, so a failed read that leaves it alone also ends the loop.
  std::string got;
  while (got.size() < count) {
    std::uint8_t buffer[5000];
    std::uint16_t done = 0;
    EXPECT_EQ(files.Read(h, buffer, chunk, done), 0);
    if (done == 0) break;
    got.append(reinterpret_cast<const char*>(buffer), done);
  }
  return got;
}

std::uint32_t Position(DosFiles& files, std::uint16_t h) {
  std::uint32_t p = 0;
  // A seek of 0 from the current place moves nothing and reports where the program stands, which
  // must not show how far the handle has read ahead.
  EXPECT_EQ(files.Seek(h, DosSeek::kCurrent, 0, p), 0);
  return p;
}

class DosFilesReadAhead : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }
  std::string File(const char* name) const { return (scratch_.path() / name).string(); }
  rotorflug::testing::ScratchDir scratch_{"rf_read_ahead"};
};

TEST_F(DosFilesReadAhead, ReadsTheBytesPositionsAndEndOfTheFile) {
  struct Case {
    const char* what;
    std::size_t size;
    std::uint16_t chunk;
  };
  const Case cases[] = {
      {"a level, byte by byte", 3216, 1},
      {"a file longer than the read-ahead, byte by byte", 10000, 1},
      {"reads that cross the read-ahead's end", 9000, 700},
      {"reads longer than the read-ahead", 12000, 4999},
      {"an empty file", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = File("f.bin");
    Put(path, Pattern(c.size));
    DosFiles files;
    for (DosAccess access : {DosAccess::kRead, DosAccess::kReadWrite}) {
      std::uint16_t h = 0;
      ASSERT_EQ(files.Open(path, access, h), 0);
      const std::string half = ReadBytes(files, h, c.size / 2, c.chunk);
      // Compared with what was really read, since the last chunk may pass the middle.
      EXPECT_EQ(Position(files, h), half.size());
      // Asks for more than is left, so that the loop runs into the end of file; for the empty file
      // only the single read below touches it.
      const std::string rest = ReadBytes(files, h, c.size, c.chunk);
      EXPECT_EQ(half + rest, Pattern(c.size));
      std::uint8_t b;
      // Not 0 beforehand, so the read itself has to report that it got nothing.
      std::uint16_t done = 9;
      EXPECT_EQ(files.Read(h, &b, 1, done), 0);
      EXPECT_EQ(done, 0) << "end of file";
      EXPECT_EQ(Position(files, h), c.size);
      EXPECT_EQ(files.Close(h), 0);
    }
  }
}

TEST_F(DosFilesReadAhead, SeeksFromWhereTheProgramHasRead) {
  const std::string path = File("f.bin");
  const std::string bytes = Pattern(6000);
  Put(path, bytes);
  DosFiles files;
  std::uint16_t h = 0;
  ASSERT_EQ(files.Open(path, DosAccess::kRead, h), 0);
  ASSERT_EQ(ReadBytes(files, h, 10, 1), bytes.substr(0, 10));
  struct Case {
    DosSeek whence;
    std::int32_t offset;
    std::uint32_t position;
  };
  // The rows run in order on one handle, each starting three bytes after the last position: 10 + 5
  // = 15, read to 18, then 18 - 3 = 15 again. From 5998 only two bytes are left, and `substr`
  // stops there too.
  const Case cases[] = {
      {DosSeek::kCurrent, 5, 15},
      {DosSeek::kCurrent, -3, 15},  // back over the three bytes read after the first
      {DosSeek::kStart, 4500, 4500},
      {DosSeek::kEnd, -2, 5998}};
  std::uint32_t expected = 0;
  for (const Case& c : cases) {
    std::uint32_t p = 0;
    ASSERT_EQ(files.Seek(h, c.whence, c.offset, p), 0);
    EXPECT_EQ(p, c.position);
    expected = p;
    EXPECT_EQ(ReadBytes(files, h, 3, 1), bytes.substr(expected, 3)) << "from " << expected;
  }
  EXPECT_EQ(files.Close(h), 0);
}

TEST_F(DosFilesReadAhead, ReadsWhatWasWrittenMeanwhile) {
  const std::string path = File("l.dat");
  const std::string bytes = Pattern(60);
  DosFiles files;
  {
    SCOPED_TRACE("written through the same handle, after the bytes read");
    Put(path, bytes);
    std::uint16_t h = 0;
    ASSERT_EQ(files.Open(path, DosAccess::kReadWrite, h), 0);
    ASSERT_EQ(ReadBytes(files, h, 10, 1), bytes.substr(0, 10));
    const std::uint8_t x = 0xEE;
    std::uint16_t done = 0;
    // Must land at offset 10, after the bytes handed out, even if the handle has already fetched
    // more of the file.
    ASSERT_EQ(files.Write(h, &x, 1, done), 0);
    EXPECT_EQ(Position(files, h), 11u);
    EXPECT_EQ(ReadBytes(files, h, 49, 1), bytes.substr(11));
    EXPECT_EQ(files.Close(h), 0);
    std::string expected = bytes;
    expected[10] = '\xEE';
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
  }
  {
    SCOPED_TRACE("written through another handle");
    Put(path, bytes);
    std::uint16_t reader = 0, writer = 0;
    ASSERT_EQ(files.Open(path, DosAccess::kRead, reader), 0);
    ASSERT_EQ(files.Open(path, DosAccess::kReadWrite, writer), 0);
    // One byte is enough to start reading ahead, so the old bytes 1 and 2 may already be held when
    // the writer replaces them.
    ASSERT_EQ(ReadBytes(files, reader, 1, 1), bytes.substr(0, 1));
    std::uint32_t p = 0;
    ASSERT_EQ(files.Seek(writer, DosSeek::kStart, 1, p), 0);
    const std::uint8_t x[2] = {0xAB, 0xCD};
    std::uint16_t done = 0;
    ASSERT_EQ(files.Write(writer, x, 2, done), 0);
    EXPECT_EQ(ReadBytes(files, reader, 3, 1), std::string("\xAB\xCD") + bytes[3]);
    EXPECT_EQ(files.Close(reader), 0);
    EXPECT_EQ(files.Close(writer), 0);
  }
  {
    SCOPED_TRACE("rewritten by another copy, whose lock this one then takes");
    Put(path, bytes);
    DosFiles other;
    std::uint16_t reader = 0, otherLock = 0, lock = 0;
    ASSERT_EQ(other.Lock(File("l.lck"), otherLock), 0);
    ASSERT_EQ(files.Open(path, DosAccess::kRead, reader), 0);
    ASSERT_EQ(ReadBytes(files, reader, 1, 1), bytes.substr(0, 1));
    // As long as the old table but shifted by one, so every byte differs from the one it replaces
    // (byte 0 goes from 0 to 7) and a single stale byte shows.
    const std::string rewritten = Pattern(61).substr(1);  // the other copy's table
    std::uint16_t otherTable = 0, done = 0;
    ASSERT_EQ(other.Open(path, DosAccess::kReadWrite, otherTable), 0);
    ASSERT_EQ(
        other.Write(otherTable, reinterpret_cast<const std::uint8_t*>(rewritten.data()), 60, done),
        0);
    ASSERT_EQ(other.Close(otherTable), 0);
    // Let go before `files` asks for it: both copies run in one thread, so nobody could release
    // the lock during a wait.
    ASSERT_EQ(other.Unlock(otherLock, File("l.lck")), 0);
    ASSERT_EQ(files.Lock(File("l.lck"), lock), 0);
    EXPECT_EQ(ReadBytes(files, reader, 59, 1), rewritten.substr(1));
    EXPECT_EQ(files.Unlock(lock, File("l.lck")), 0);
    EXPECT_EQ(files.Close(reader), 0);
  }
}

}  // namespace
