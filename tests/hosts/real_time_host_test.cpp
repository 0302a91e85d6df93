// The rules that hold the PC to real time, keep the screen on and pause it,
// pinned once for every host: a host whose clock, sleep and events are the
// test's own runs small programs on a real emulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hosts/common/real_time_host.h"
#include "platform/pc.h"

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;
using platform::Machine;
using platform::Nanos;

// Real time is the test's: it moves only when the host sleeps (or the test
// says the computer was busy). Events are due from a real time on and are
// given to the host at its next look.
class FakeHost final : public hosts::RealTimeHost {
 public:
  struct Due {
    Nanos real;
    std::function<void(FakeHost&)> action;
  };
  struct Shown {
    Nanos real;
    Nanos virtualTime;
    bool changed;
    std::uint32_t firstPixel;
  };

  explicit FakeHost(hosts::RealTimeOptions options = {})
      : RealTimeHost(hosts::PixelOrder::kXrgb, options) {}

  void At(Nanos real, std::function<void(FakeHost&)> action) {
    due_.push_back({real, std::move(action)});
  }
  void Busy(Nanos real) { real_ += real; }

  // What the tests look at.
  Nanos real() const { return real_; }
  const std::vector<Shown>& shown() const { return shown_; }
  // The moments for which events were taken at retraces (not in waits).
  const std::vector<Nanos>& retracePumps() const { return retracePumps_; }
  const std::vector<std::string>& trace() const { return trace_; }
  Nanos latestRetraceLag() const { return retraceLag_; }

  // For the scheduled actions.
  void Away(bool away) { SetAway(away); }
  void Key(const char* name) { input().Key(name, inputTime()); }
  void StickRight(bool down) { input().StickKey(1, down, inputTime()); }
  void Close() { RequestQuit(); }

  Machine* machine = nullptr;

 private:
  Nanos RealNow() override { return real_; }
  void Sleep(Nanos wait) override {
    // Wakes early when an event falls due, as a window system does.
    Nanos wake = real_ + std::max<Nanos>(wait, 0);
    for (const Due& d : due_) {
      if (d.real > real_ && d.real < wake) wake = d.real;
    }
    real_ = wake;
  }
  Nanos RefreshPeriod() const override { return kSecond / 60; }
  void PumpEvents() override {
    if (inRetrace_) retracePumps_.push_back(inputTime());
    for (std::size_t i = 0; i < due_.size();) {
      if (due_[i].real <= real_) {
        auto action = std::move(due_[i].action);
        due_.erase(due_.begin() + static_cast<std::ptrdiff_t>(i));
        action(*this);
      } else {
        ++i;
      }
    }
  }
  void Present(const hosts::Monitor& monitor, bool changed) override {
    shown_.push_back({real_, machine ? machine->Now() : 0, changed, monitor.pixels()[0]});
  }
  // A retrace feeds the sound after taking its events; a wait before.
  void FeedSound(Machine&) override { inRetrace_ = false; }
  void BeforeRetrace(Machine&, Nanos time) override {
    retraceLag_ = time - real_;
    inRetrace_ = true;
  }
  void OnVideoModeChange(Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view line) override { trace_.emplace_back(line); }

  Nanos real_ = 0;
  std::vector<Due> due_;
  std::vector<Shown> shown_;
  std::vector<Nanos> retracePumps_;
  bool inRetrace_ = false;
  std::vector<std::string> trace_;
  Nanos retraceLag_ = 0;
};

class RealTimeHostTest : public ::testing::Test {
 protected:
  void Boot(hosts::RealTimeOptions options = {}) {
    platform::MachineConfig config;
    config.maxTime = 60 * kSecond;
    machine_ = std::make_unique<Machine>(config);
    host_ = std::make_unique<FakeHost>(options);
    host_->machine = machine_.get();
    machine_->SetHost(host_.get());
    machine_->RecordInput(true);
    pc::Attach(machine_.get());
  }
  void TearDown() override { pc::Attach(nullptr); }

  // Runs a program until it returns or the PC stops it.
  void Run(const std::function<void()>& program) {
    try {
      program();
    } catch (const platform::ProgramEnd&) {
    }
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<FakeHost> host_;
};

// Mode 13h with pixel 0 in colour 15 (white in the standard palette).
void DrawWhitePixel() {
  platform::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  pc::PokeByte(0xA000, 0, 15);
}

bool KeyWaiting() {
  return pc::PeekWord(0x40, 0x1A) != pc::PeekWord(0x40, 0x1C);
}

void WaitForKey() {
  while (!KeyWaiting()) {
  }
}

void WaitRetraces(int n) {
  for (int i = 0; i < n; ++i) {
    while (pc::InByte(0x3DA) & 8) {
    }
    while (!(pc::InByte(0x3DA) & 8)) {
    }
  }
}

void WaitMs(std::uint32_t ms) {
  platform::Registers r;
  r.ax = 0x8600;
  std::uint32_t us = ms * 1000;
  r.cx = static_cast<std::uint16_t>(us >> 16);
  r.dx = static_cast<std::uint16_t>(us);
  pc::Intr(0x15, r);
}

TEST_F(RealTimeHostTest, WhatTheProgramDrewIsShownWhileItWaitsForInput) {
  Boot();
  host_->At(3 * kSecond, [](FakeHost& h) { h.Key("Enter"); });
  Run([] {
    DrawWhitePixel();
    WaitForKey();
  });
  // Shown long before the key came, though no retrace was waited for.
  ASSERT_FALSE(host_->shown().empty());
  const auto& first = host_->shown().front();
  EXPECT_TRUE(first.changed);
  EXPECT_EQ(first.firstPixel, 0xFFFFFFFFu);
  EXPECT_LT(first.real, 100 * kMillisecond);
  // Looked at once: the same picture is not sent again while nothing changes.
  EXPECT_EQ(host_->shown().size(), 1u);
}

TEST_F(RealTimeHostTest, InputReachesThePcJustAfterItsPresentMomentAtItsRealTime) {
  Boot();
  host_->At(1500 * kMillisecond, [](FakeHost& h) { h.Key("Esc"); });
  Nanos waitedFrom = 0;
  Run([&] {
    DrawWhitePixel();
    waitedFrom = machine_->Now();
    WaitForKey();
  });
  ASSERT_EQ(machine_->recordedInput().size(), 1u);
  Nanos at = machine_->recordedInput()[0].time;
  EXPECT_EQ(at, 1500 * kMillisecond);
  EXPECT_GT(at, waitedFrom);
}

TEST_F(RealTimeHostTest, RetracesWaitForRealTimeAndAMachineFarBehindDoesNotRace) {
  Boot();
  Run([&] {
    WaitRetraces(35);  // half a second
    // Never ahead of real time: each retrace was held until real time reached it.
    EXPECT_LE(host_->latestRetraceLag(), 0);
    EXPECT_GE(host_->real(), machine_->Now() - kMillisecond);
    host_->Busy(2 * kSecond);  // the computer was busy elsewhere
    Nanos before = host_->real();
    WaitRetraces(35);
    // The next half second takes half a second, not no time at all.
    EXPECT_GE(host_->real() - before, 450 * kMillisecond);
  });
}

TEST_F(RealTimeHostTest, RetracesInsideAWaitThatHasEndedTakeNoInput) {
  Boot();
  Run([&] {
    DrawWhitePixel();
    Nanos from = machine_->Now();
    WaitMs(100);
    // The seven retraces passed on the way to the wait's end took no input
    // of their own: the wait itself looked for it.
    for (Nanos t : host_->retracePumps()) {
      EXPECT_FALSE(t > from && t < from + 100 * kMillisecond) << "input taken at " << t;
    }
  });
}

TEST_F(RealTimeHostTest, LookingAwayStopsThePcAndItGoesOnWhereItStopped) {
  struct Case {
    bool pauseWhenAway;
    Nanos virtualAtTheEnd;  // after 3 s of real time, 0.2 s of it away
  } cases[] = {{true, 2800 * kMillisecond}, {false, 3 * kSecond}};
  for (const Case& c : cases) {
    Boot({c.pauseWhenAway, true});
    host_->At(1000 * kMillisecond, [](FakeHost& h) { h.Away(true); });
    host_->At(1200 * kMillisecond, [](FakeHost& h) { h.Away(false); });
    host_->At(3000 * kMillisecond, [](FakeHost& h) { h.Close(); });
    Run([] {
      DrawWhitePixel();
      for (;;) WaitRetraces(1);
    });
    SCOPED_TRACE(c.pauseWhenAway ? "pausing" : "not pausing");
    EXPECT_NEAR(static_cast<double>(machine_->Now()), static_cast<double>(c.virtualAtTheEnd),
                20.0 * kMillisecond);
    std::vector<std::string> pauses;
    for (const std::string& line : host_->trace()) {
      if (line.find("\"pause\"") != std::string::npos ||
          line.find("\"resume\"") != std::string::npos) {
        pauses.push_back(line.substr(0, line.find(',')));
      }
    }
    if (c.pauseWhenAway) {
      // Both at one virtual moment: no time passed in between.
      ASSERT_EQ(pauses.size(), 2u);
      EXPECT_EQ(pauses[0], pauses[1]);
    } else {
      EXPECT_TRUE(pauses.empty());
    }
  }
}

TEST_F(RealTimeHostTest, LosingTheFocusLetsGoOfTheKeysThatStandForTheStick) {
  Boot();
  host_->At(200 * kMillisecond, [](FakeHost& h) { h.StickRight(true); });
  host_->At(400 * kMillisecond, [](FakeHost& h) { h.Away(true); });
  host_->At(600 * kMillisecond, [](FakeHost& h) { h.Away(false); });
  host_->At(900 * kMillisecond, [](FakeHost& h) { h.Close(); });
  Run([] {
    for (;;) WaitRetraces(1);
  });
  std::vector<double> axis;
  for (const InputEvent& e : machine_->recordedInput()) {
    if (e.kind == platform::InputKind::kJoyAxis) axis.push_back(e.axis);
  }
  EXPECT_EQ(axis, (std::vector<double>{1.0, 0.0}));
}

TEST_F(RealTimeHostTest, APageFlipWhileWaitingIsShownOnceItsRetraceHasCome) {
  Boot();
  host_->At(2 * kSecond, [](FakeHost& h) { h.Key("Enter"); });
  Run([] {
    DrawWhitePixel();  // page 0: white at its first pixel; the bytes from 16000 on are black
    WaitRetraces(1);
    // The start address moves to 16000: the black page, latched at the next retrace.
    pc::OutWord(0x3D4, 0x3E0C);
    pc::OutWord(0x3D4, 0x800D);
    WaitForKey();
  });
  ASSERT_GE(host_->shown().size(), 2u);
  EXPECT_EQ(host_->shown().front().firstPixel, 0xFFFFFFFFu);
  EXPECT_EQ(host_->shown().back().firstPixel, 0xFF000000u);
  EXPECT_LT(host_->shown().back().real, 100 * kMillisecond);
}

}  // namespace
