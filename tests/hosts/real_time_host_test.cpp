// The rules that hold the PC to real time, keep the screen on and pause it,
// pinned once for every host: a host whose clock, sleep and events are the
// test's own runs small programs on a real emulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "hosts/common/real_time_host.h"
#include "platform/attached_machine.h"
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
  hosts::InputMixer& in() { return input(); }
  Nanos at() const { return inputTime(); }
  void Close() { RequestQuit(); }

  Machine* machine = nullptr;
  Nanos granularity = 1;
  Nanos runAhead = 0;

 private:
  Nanos RealNow() override { return real_; }
  Nanos SleepGranularity() const override { return granularity; }
  Nanos RunAhead() const override { return runAhead; }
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

// A host whose sleeps cost may let the PC go on ahead of real time over a
// still screen; a new picture still waits for its retrace's moment, and a key
// reaches the PC no later than the lead allows.
TEST_F(RealTimeHostTest, AStillScreenMayRunAheadButEveryNewPictureWaitsForItsMoment) {
  for (Nanos runAhead : {Nanos{0}, 30 * kMillisecond}) {
    SCOPED_TRACE(runAhead);
    Boot();
    host_->granularity = kMillisecond;
    host_->runAhead = runAhead;
    host_->At(700 * kMillisecond, [](FakeHost& h) { h.Key("Esc"); });
    struct Drawn {
      std::uint32_t pixel;  // as the monitor shows it
      Nanos retrace;        // the first retrace that shows it
    };
    std::vector<Drawn> drawn;
    Nanos mostAhead = 0;
    Run([&] {
      DrawWhitePixel();
      for (int i = 0; !KeyWaiting(); ++i) {
        if (i % 10 == 9) {  // a new colour every tenth retrace, a still screen between
          auto colour = static_cast<std::uint8_t>(1 + i / 10 % 6);
          pc::PokeByte(0xA000, 0, colour);
          const platform::Rgb6& c = machine_->vga().dac(colour);
          drawn.push_back({0xFF000000u | platform::Vga::Expand6To8(c[0]) << 16 |
                               platform::Vga::Expand6To8(c[1]) << 8 |
                               platform::Vga::Expand6To8(c[2]),
                           machine_->NextRetraceTime()});
        }
        WaitRetraces(1);
        mostAhead = std::max(mostAhead, machine_->Now() - host_->real());
      }
    });
    EXPECT_LE(mostAhead, runAhead + kMillisecond);
    if (runAhead > 0) {
      EXPECT_GT(mostAhead, platform::RetraceStart(1) - platform::RetraceStart(0));
    }
    ASSERT_GE(drawn.size(), 4u);
    for (const Drawn& d : drawn) {
      auto shown = std::find_if(host_->shown().begin(), host_->shown().end(), [&](const auto& s) {
        return s.changed && s.firstPixel == d.pixel && s.real >= d.retrace - kMillisecond;
      });
      ASSERT_NE(shown, host_->shown().end()) << "the picture of the retrace at " << d.retrace;
      EXPECT_LT(shown->real, d.retrace + kMillisecond);
    }
    ASSERT_EQ(machine_->recordedInput().size(), 1u);
    EXPECT_GE(machine_->recordedInput()[0].time, 700 * kMillisecond);
    EXPECT_LE(machine_->recordedInput()[0].time, 700 * kMillisecond + runAhead + kMillisecond);
  }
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

// A program that looks at its devices as the game does: the keys the game's
// way (ReadKey takes the oldest and empties the buffer), the buttons and the
// stick by their state, once a frame of play. What it saw, with the moments.
struct Looked {
  std::vector<std::pair<Nanos, std::string>> changes;
  std::string keys;
};

Looked LookLikeTheGame(Nanos readKeysFrom, Nanos until) {
  Looked looked;
  bool left = false, right = false, joy1 = false, joyAny = false, stick = false;
  auto note = [&](bool now, bool& was, const char* what) {
    if (now == was) return;
    was = now;
    looked.changes.emplace_back(pc::AttachedMachine().Now(),
                                std::string(what) + (now ? " down" : " up"));
  };
  const auto rightOfCentre = static_cast<std::uint16_t>(platform::GamePort::PassesFor(0.5));
  while (pc::AttachedMachine().Now() < until) {
    if (pc::AttachedMachine().Now() >= readKeysFrom && KeyWaiting()) {
      std::uint8_t scan = 0;
      looked.keys += static_cast<char>(ReadKey(scan));
    }
    std::int16_t x = 0, y = 0;
    bool l = false, r = false;
    MouseState(x, y, l, r);
    note(l, left, "mouse left");
    note(r, right, "mouse right");
    note(JoyButton1(), joy1, "joystick button 1");
    note(JoyAnyButton(), joyAny, "a joystick button");
    note(JoyReadX() > rightOfCentre, stick, "stick right");
    WaitMs(10);
  }
  return looked;
}

// Everything a person does reaches the program, one key at a time and every
// press held until the program has seen it, however the events come: all at
// one moment, while the program is not looking, during a busy spell of the
// host. What the PC took replays to what the program saw.
TEST_F(RealTimeHostTest, NothingThePlayerDoesIsLost) {
  using Act = std::function<void(FakeHost&)>;
  struct Case {
    const char* what;
    std::vector<std::pair<Nanos, Act>> acts;
    Nanos readKeysFrom;
    std::string keys;                  // as the program read them (code page 437)
    std::vector<std::string> changes;  // as the program saw them
  } cases[] = {
      {"a burst of keys at one moment",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           for (char c : std::string("Wxyzabcd")) h.in().Text(std::string(1, c), h.at());
           h.in().Key("Enter", h.at());
         }}},
       0,
       "Wxyzabcd\r",
       {}},
      {"a whole word from a text field in one event",
       {{500 * kMillisecond,
         [](FakeHost& h) { h.in().Text("J\xC3\xB6rg S\xC3\xBC\xC3\x9F", h.at()); }}},
       0,
       "J\x94rg S\x81\xE1",
       {}},
      {"keys while the program reads none: a keyboard buffer's worth is kept",
       {{300 * kMillisecond, [](FakeHost& h) { h.in().Text("abcdefghijklmnopqrst", h.at()); }}},
       1500 * kMillisecond,
       "abcdefghijklmno",
       {}},
      {"a click with press and release at one moment",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           h.in().MouseButton(0, true, h.at());
           h.in().MouseButton(0, false, h.at());
         }}},
       0,
       "",
       {"mouse left down", "mouse left up"}},
      {"a double click at one moment, with the right button",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           for (bool down : {true, false, true, false}) h.in().MouseButton(1, down, h.at());
         }}},
       0,
       "",
       {"mouse right down", "mouse right up", "mouse right down", "mouse right up"}},
      {"a gamepad's button tapped at one moment",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           h.in().PadButton(1, true, h.at());
           h.in().PadButton(1, false, h.at());
         }}},
       0,
       "",
       {"joystick button 1 down", "a joystick button down", "joystick button 1 up",
        "a joystick button up"}},
      {"the key for button 2 tapped at one moment",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           h.in().StickButtonKey(2, true, h.at());
           h.in().StickButtonKey(2, false, h.at());
         }}},
       0,
       "",
       {"a joystick button down", "a joystick button up"}},
      {"the key for the stick's right tapped at one moment",
       {{500 * kMillisecond,
         [](FakeHost& h) {
           h.in().StickKey(1, true, h.at());
           h.in().StickKey(1, false, h.at());
         }}},
       0,
       "",
       {"stick right down", "stick right up"}},
      {"a press and its release inside one busy spell of the host",
       {{500 * kMillisecond, [](FakeHost& h) { h.Busy(200 * kMillisecond); }},
        {520 * kMillisecond, [](FakeHost& h) { h.in().MouseButton(0, true, h.at()); }},
        {540 * kMillisecond, [](FakeHost& h) { h.in().MouseButton(0, false, h.at()); }},
        {560 * kMillisecond, [](FakeHost& h) { h.in().Key("Esc", h.at()); }},
        {580 * kMillisecond, [](FakeHost& h) { h.in().Key("Enter", h.at()); }}},
       0,
       "\x1B\r",
       {"mouse left down", "mouse left up"}},
  };
  constexpr Nanos kUntil = 2500 * kMillisecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot();
    for (const auto& [real, act] : c.acts) host_->At(real, act);
    Looked live;
    Run([&] { live = LookLikeTheGame(c.readKeysFrom, kUntil); });
    EXPECT_EQ(live.keys, c.keys);
    std::vector<std::string> changes;
    for (const auto& change : live.changes) changes.push_back(change.second);
    EXPECT_EQ(changes, c.changes);

    // The same program on a machine of its own with what the PC took, as a
    // recording replays headless: it sees the same, at the same moments.
    std::vector<InputEvent> recorded = machine_->recordedInput();
    platform::MachineConfig config;
    config.maxTime = 60 * kSecond;
    Machine replay(config);
    for (const InputEvent& e : recorded) replay.QueueInput(e);
    pc::Attach(&replay);
    Looked again;
    Run([&] { again = LookLikeTheGame(c.readKeysFrom, kUntil); });
    pc::Attach(machine_.get());
    EXPECT_EQ(again.keys, live.keys);
    EXPECT_EQ(again.changes, live.changes);
  }
}

}  // namespace
