// The WAV writer on a file and on a pipe: a file gets its true sizes when it
// closes, a pipe (which cannot go back to its header) a stream's sizes at
// once; both hold the samples as they came, and neither is a failed write.
#include "hosts/outputs/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(
      static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
      static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint8_t>(b[at + 3]) << 24);
}

std::int16_t S16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) |
                                   static_cast<std::uint8_t>(b[at + 1]) << 8);
}

TEST(WavWriterTest, AFileGetsItsSizesAndAPipeAStreamsSizes) {
  const std::vector<std::int16_t> samples = {0, 1000, -1000, 32767, -32768, 7};
  struct Case {
    const char* what;
    bool pipe;
    std::uint32_t riffSize, dataSize;
  } cases[] = {
      {"a file", false, 36 + 12, 12},
      {"a pipe", true, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    std::string path = ::testing::TempDir() + "/wav_writer_test.wav";
    if (c.pipe) {
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      path = "/dev/fd/" + std::to_string(fds[1]);
    }
    outputs::WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open(path, 44100, error)) << error;
    wav.Append(samples);
    EXPECT_TRUE(wav.Close(error)) << error;
    std::string bytes;
    if (c.pipe) {
      ::close(fds[1]);
      char buf[4096];
      for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, n);
      ::close(fds[0]);
    } else {
      std::ifstream f(path, std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      bytes = s.str();
    }
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), c.riffSize);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 24), 44100u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(U32(bytes, 40), c.dataSize);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(S16(bytes, 44 + 2 * i), samples[i]) << i;
    }
  }
}

}  // namespace
