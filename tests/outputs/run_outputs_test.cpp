// What a run writes, through the headless host on a running PC: screenshots
// at their retraces, the console as UTF-8 text, the trace as lines, the
// speaker as a WAV file.
#include "hosts/outputs/run_outputs.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "support/pc_fixture.h"

namespace {

using platform::kMillisecond;
using platform::kSecond;
using platform::Nanos;

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/host_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgb, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// A program that counts the retraces it sees in mode 13h and keeps the count in
// pixel 0: the picture of retrace k (counting from 0) therefore shows colour k.
void CountRetraces(int retraces) {
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  for (int k = 1; k <= retraces; ++k) {
    while ((pc::InByte(0x3DA) & 8) == 0) {
    }
    pc::PokeByte(0xA000, 0, static_cast<std::uint8_t>(k));
    while ((pc::InByte(0x3DA) & 8) != 0) {
    }
  }
}

class RunOutputsTest : public rotorflug::testing::PcTest {
 protected:
  // The end of a run, as the program ends it: the console, then the files.
  std::vector<std::string> Finish() {
    host_.Finish();
    return outputs_.Finish(machine());
  }
  // Outputs opened before the machine is made, as the program opens them.
  void Start() {
    outputs_.Listen(machine());
    machine().SetHost(&host_);
  }

  std::ostringstream console_;
  outputs::RunOutputs outputs_;
  headless::HeadlessHost host_{console_, outputs_};
};

TEST_F(RunOutputsTest, ScreenshotsShowTheFirstRetraceAtOrAfterTheirTime) {
  struct Shot {
    Nanos time;
    std::int64_t frame;  // the retrace whose picture it must be
  };
  const Shot shots[] = {
      {0, 0},
      {platform::RetraceStart(3), 3},
      {platform::RetraceStart(3) + 1, 4},
      {100 * kMillisecond, platform::FrameOfNextRetrace(100 * kMillisecond)},
      {platform::RetraceStart(7) - 1, 7},
  };
  Start();
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    outputs_.AddScreenshot({shots[i].time, TempPath("shot" + std::to_string(i) + ".png")});
  }
  CountRetraces(12);
  EXPECT_TRUE(Finish().empty());
  const auto& palette = platform::StandardVgaPalette();
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(TempPath("shot" + std::to_string(i) + ".png"), rgb, w, h)) << i;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    ASSERT_LT(shots[i].frame, 16);  // EGA colours 0..15 are all different
    const platform::Rgb6& want = palette[static_cast<std::size_t>(shots[i].frame)];
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(rgb[static_cast<std::size_t>(c)], platform::Vga::Expand6To8(want[c]))
          << "shot " << i << " component " << c;
    }
    // the rest of the screen is colour 0 of the standard palette
    EXPECT_EQ(rgb[3 * 1000], 0);
  }
}

TEST_F(RunOutputsTest, AScreenshotTheRunNeverReachesIsReported) {
  Start();
  std::string file = TempPath("never.png");
  std::remove(file.c_str());
  outputs_.AddScreenshot({10 * kSecond, file});
  CountRetraces(2);
  std::vector<std::string> problems = Finish();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "no screenshot " + file + ": the program ended before 10000 ms");
  EXPECT_EQ(std::fopen(file.c_str(), "rb"), nullptr);
}

TEST_F(RunOutputsTest, ConsoleOutputBecomesUtf8Lines) {
  Start();
  pc::ConsoleWrite(
      "Fehler beim \x99"
      "ffnen\r");
  pc::ConsoleWrite("\nzwei\r\n");
  Finish();
  EXPECT_EQ(console_.str(), "Fehler beim Öffnen\nzwei\n");
}

TEST_F(RunOutputsTest, TraceLinesGoToTheFileOnePerLine) {
  std::string path = TempPath("trace.jsonl");
  std::string error;
  ASSERT_TRUE(outputs_.OpenTrace(path, error)) << error;
  Start();
  pc::Trace("\"event\":\"screen\",\"name\":\"title\"");
  machine().AdvanceTo(1500 * kMillisecond + 250 * platform::kMicrosecond);
  pc::Trace("\"event\":\"frame\"");
  EXPECT_TRUE(Finish().empty());
  EXPECT_EQ(ReadFile(path),
            "{\"t\":0.000,\"event\":\"screen\",\"name\":\"title\"}\n"
            "{\"t\":1500.250,\"event\":\"frame\"}\n");
}

TEST_F(RunOutputsTest, AnOutputThatCannotBeCreatedIsAnError) {
  std::string error;
  EXPECT_FALSE(outputs_.OpenTrace("/nonexistent-dir/trace.jsonl", error));
  EXPECT_EQ(error, "cannot write /nonexistent-dir/trace.jsonl: No such file or directory");
  EXPECT_FALSE(outputs_.OpenWav("/nonexistent-dir/a.wav", error));
  EXPECT_EQ(error, "cannot write /nonexistent-dir/a.wav: No such file or directory");
}

// Ten hours of a tone switched on and off, without a WAV (--mute, or no
// --wav) and with one: what every reader has passed is let go, so the
// timeline stays a few states, or the states of one piece of sound.
TEST_F(RunOutputsTest, TheToneTimelineStaysSmallOverHoursWithAndWithoutAWav) {
  for (bool wav : {false, true}) {
    outputs::RunOutputs outputs;
    headless::HeadlessHost host(console_, outputs);
    std::string error;
    if (wav) {
      ASSERT_TRUE(outputs.OpenWav(TempPath("hours.wav"), error)) << error;
    }
    platform::MachineConfig config;
    config.maxTime = 11 * 3600 * kSecond;
    Reboot(config);
    StopHearing();
    outputs.Listen(machine());
    machine().SetHost(&host);
    pc::OutByte(0x43, 0xB6);
    pc::OutByte(0x42, 0x00);
    pc::OutByte(0x42, 0x10);
    std::size_t most = 0;
    for (Nanos t = 0; t < 10 * 3600 * kSecond; t += 50 * kMillisecond) {
      machine().AdvanceTo(t);
      pc::OutByte(0x61, static_cast<std::uint8_t>(pc::InByte(0x61) ^ 3));
      most = std::max(most, machine().speaker().kept().size());
    }
    // 20 changes a second, rendered a second at a time.
    EXPECT_LE(most, wav ? 2u * 20 + 4 : 4u) << wav;
    host.Finish();
    EXPECT_TRUE(outputs.Finish(machine()).empty());
  }
  std::remove(TempPath("hours.wav").c_str());
}

// The WAV covers the whole run at 44100 Hz, mono, 16 bits, and a tone makes it
// anything but silent.
TEST_F(RunOutputsTest, TheWavHoldsTheWholeRun) {
  std::string path = TempPath("sound.wav");
  std::string error;
  ASSERT_TRUE(outputs_.OpenWav(path, error)) << error;
  Start();
  pc::OutByte(0x43, 0xB6);
  pc::OutByte(0x42, static_cast<std::uint8_t>(1193180 / 440));
  pc::OutByte(0x42, static_cast<std::uint8_t>((1193180 / 440) >> 8));
  pc::OutByte(0x61, static_cast<std::uint8_t>(pc::InByte(0x61) | 3));
  machine().AdvanceTo(2500 * kMillisecond);  // more than one piece of rendering
  pc::OutByte(0x61, static_cast<std::uint8_t>(pc::InByte(0x61) & ~3));
  machine().AdvanceTo(3 * kSecond);
  EXPECT_TRUE(Finish().empty());

  std::string wav = ReadFile(path);
  ASSERT_GE(wav.size(), 44u);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[at]) |
                                      static_cast<std::uint8_t>(wav[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(wav[at + 2]) << 16 |
                                      static_cast<std::uint8_t>(wav[at + 3]) << 24);
  };
  auto u16 = [&](std::size_t at) { return u32(at) & 0xFFFF; };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1u);      // PCM
  EXPECT_EQ(u16(22), 1u);      // mono
  EXPECT_EQ(u32(24), 44100u);  // samples per second
  EXPECT_EQ(u16(34), 16u);     // bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  std::uint32_t bytes = u32(40);
  EXPECT_EQ(bytes, wav.size() - 44);
  std::int64_t samples = bytes / 2;
  EXPECT_NEAR(static_cast<double>(samples), 3 * 44100.0, 2.0);
  int loud = 0;
  for (std::int64_t i = 0; i < 2 * 44100; ++i) {
    auto s = static_cast<std::int16_t>(u16(44 + static_cast<std::size_t>(i) * 2));
    if (s > 1000 || s < -1000) ++loud;
  }
  EXPECT_GT(loud, 44100 / 4);
}

}  // namespace
