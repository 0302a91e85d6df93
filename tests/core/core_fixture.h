// A fresh emulated PC with every game global at its start value, the pictures
// prepared, and a scratch program directory for level files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "devices/keyboard_clock_speaker.h"
#include "game/main_sequence.h"
#include "hosts/common/trace_reader.h"
#include "support/pc_fixture.h"

namespace rotorflug::testing {

// The bytes of a level file: rows of 16 cells, row 1 first.
struct LevelBytes {
  explicit LevelBytes(int rows) : bytes(static_cast<std::size_t>(rows) * 16, 0) {}
  std::uint8_t& at(int row, int column) {
    return bytes[static_cast<std::size_t>(row - 1) * 16 + static_cast<std::size_t>(column - 1)];
  }
  std::vector<std::uint8_t> bytes;
};

class CoreTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetAllGlobals();
    SpeakerInit();  // as the program starts
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rotorflug-core-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    GameState.ProgramDirectory = dir_.string() + "/";
    GameState.level = 1;
    GameState.lives = 5;
    PrepareGameImages();
  }

  void TearDown() override {
    std::filesystem::remove_all(dir_);
    PcTest::TearDown();
  }

  void WriteLevel(int level, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir_ / LevelFileNames[level], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void WriteLevel(int level, const LevelBytes& l) { WriteLevel(level, l.bytes); }

  // The trace lines of one kind of event, in order.
  std::vector<std::string> Events(const std::string& kind) const {
    std::vector<std::string> lines;
    const std::string tag = "\"event\":\"" + kind + "\"";
    for (const std::string& line : machine_->TraceLines()) {
      if (line.find(tag) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // A numeric field of a trace line.
  static long Field(const std::string& line, const std::string& key) {
    const bool there = !hosts::TraceField(line, key).empty();
    EXPECT_TRUE(there) << key << " in " << line;
    return there ? hosts::TraceNumber(line, key) : -999999;
  }
  static bool Flag(const std::string& line, const std::string& key) {
    return hosts::TraceFlag(line, key);
  }
  // The "shots" array of a frame line, as written.
  static std::string Shots(const std::string& line) {
    return std::string(hosts::TraceField(line, "shots"));
  }

  std::filesystem::path dir_;
};

}  // namespace rotorflug::testing
