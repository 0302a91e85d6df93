// A polling loop in one call (Machine::ReadsWhileSet) is the loop of single
// port reads it stands for: the same reads, at the same virtual times, with
// the same effects on the machine, a retrace, input or the end of time inside
// the loop included.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

namespace {

// What a host saw at each retrace: its time and the one-shot's passes left.
class PassesWatcher : public platform::Host {
 public:
  std::vector<std::pair<platform::Nanos, std::int32_t>> seen;
  void OnRetrace(platform::Machine& m, platform::Nanos t) override {
    seen.emplace_back(t, m.gamePort().RemainingPasses());
  }
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view) override {}
};

struct ReadsCase {
  const char* what;
  double axis;
  std::uint8_t mask;
  std::uint32_t limit;
  bool joystick = true;
  bool interrupts = false;                          // the game holds them off while it counts
  platform::Nanos beforeRetrace = 2000;             // the loop starts this long before a retrace
  std::optional<platform::Nanos> buttonAfter = {};  // button 1 pressed this long into the loop
  platform::Nanos endAfter = 0;                     // the time limit this long into it (0: none)
};

struct Outcome {
  std::uint32_t reads = 0;
  bool timeUp = false;
};

TEST(PortReadRunsTest, ReadWhatTheirSingleReadsReadAndWhenTheyDo) {
  using platform::kMicrosecond;
  const ReadsCase cases[] = {
      {"stick at the centre", 0.0, 0x01, 65536},
      {"stick full left, far from a retrace", -1.0, 0x01, 65536, true, false, 900 * kMicrosecond},
      {"stick full right, across a retrace", 1.0, 0x01, 65536},
      {"the one-shot ending on the retrace", 1.0, 0x01, 65536, true, false, 300 * kMicrosecond},
      {"limit before the one-shot ends", 0.5, 0x01, 64},
      {"interrupts enabled", -0.3, 0x01, 65536, true, true},
      {"no joystick: every read the same", 0.0, 0x01, 3000, false},
      {"no joystick, interrupts enabled: skipped ahead", 0.0, 0x01, 3000, false, true},
      {"a button's bit, held until a press", 0.0, 0x10, 5000, true, false, 2000,
       700 * kMicrosecond},
      {"axis and button, the press inside the one-shot", 1.0, 0x11, 65536, true, false, 2000,
       200 * kMicrosecond},
      {"the time limit inside the loop",
       1.0,
       0x01,
       65536,
       true,
       false,
       2000,
       {},
       400 * kMicrosecond},
  };
  for (const ReadsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop starts a little before the third retrace.
    const platform::Nanos start = platform::Machine{}.NextRetraceTime() * 3 - c.beforeRetrace;
    platform::MachineConfig config;
    config.joystick = c.joystick;
    if (c.endAfter > 0) config.maxTime = start + c.endAfter;
    std::unique_ptr<platform::Machine> machines[2];
    PassesWatcher watchers[2];
    Outcome outcomes[2];
    for (int k = 0; k < 2; ++k) {
      machines[k] = std::make_unique<platform::Machine>(config);
      platform::Machine* m = machines[k].get();
      m->SetHost(&watchers[k]);
      m->AdvanceTo(start);
      if (c.buttonAfter) {
        platform::InputEvent press;
        press.time = start + *c.buttonAfter;
        press.kind = platform::InputKind::kJoyButton;
        press.button = 1;
        press.down = true;
        m->QueueInput(press);
      }
      platform::InputEvent stick;
      stick.time = start;
      stick.kind = platform::InputKind::kJoyAxis;
      stick.axis = c.axis;
      m->QueueInput(stick);
      if (!c.interrupts) m->DisableInterrupts();
      m->Out8(0x201, 0);
      m->RecordPorts(true);
      try {
        if (k == 0) {
          std::uint32_t reads = 0;
          std::uint8_t v;
          do {
            ++reads;
            v = m->In8(0x201);
            outcomes[k].reads = reads;
          } while ((v & c.mask) != 0 && reads != c.limit);
        } else {
          outcomes[k].reads = m->ReadsWhileSet(0x201, c.mask, c.limit);
        }
      } catch (const platform::TimeLimitReached&) {
        outcomes[k].timeUp = true;
      }
    }
    platform::Machine& single = *machines[0];
    platform::Machine& run = *machines[1];
    EXPECT_EQ(outcomes[1].timeUp, outcomes[0].timeUp);
    if (!outcomes[0].timeUp) {
      EXPECT_EQ(outcomes[1].reads, outcomes[0].reads);
    }
    EXPECT_EQ(run.Now(), single.Now());
    EXPECT_TRUE(run.portLog() == single.portLog()) << run.portLog().size() << " port accesses";
    EXPECT_TRUE(watchers[1].seen == watchers[0].seen) << watchers[1].seen.size() << " retraces";
    EXPECT_EQ(run.skips(), single.skips());
    EXPECT_EQ(run.gamePort().RemainingPasses(), single.gamePort().RemainingPasses());
    EXPECT_EQ(run.gamePort().ButtonSeen(1), single.gamePort().ButtonSeen(1));
    if (!outcomes[0].timeUp) {
      // And the machine goes on alike: the next reads and their times.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(run.In8(0x201), single.In8(0x201));
      EXPECT_EQ(run.Now(), single.Now());
    }
  }
}

}  // namespace
