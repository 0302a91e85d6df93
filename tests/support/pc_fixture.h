// A fresh emulated PC for each test, attached as the game's machine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "platform/machine.h"
#include "platform/pc.h"

namespace rotorflug::testing {

class PcTest : public ::testing::Test {
 protected:
  // Tests that need another machine (no mouse, no joystick) call Reboot.
  void SetUp() override { Reboot({}); }
  void TearDown() override { pc::Attach(nullptr); }

  void Reboot(platform::MachineConfig config) {
    if (config.maxTime == 0) config.maxTime = 600 * platform::kSecond;  // no test waits forever
    heard_.reset();
    machine_ = std::make_unique<platform::Machine>(std::move(config));
    heard_ = std::make_unique<platform::SpeakerReader>(machine_->speaker());
    pc::Attach(machine_.get());
  }

  platform::Machine& machine() { return *machine_; }
  // Every state of the speaker since the machine was made.
  std::span<const platform::ToneState> Heard() const { return heard_->Unread(); }
  // The test stops reading the speaker: the timeline keeps only what others read.
  void StopHearing() { heard_.reset(); }

  // Runs `body` as the program runs: returns the exit code it ends with, or -1
  // when it returns normally.
  template <typename F>
  int RunProgram(F&& body) {
    try {
      body();
    } catch (const platform::ProgramEnd& end) {
      return end.code;
    }
    return -1;
  }

  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::SpeakerReader> heard_;
};

}  // namespace rotorflug::testing
