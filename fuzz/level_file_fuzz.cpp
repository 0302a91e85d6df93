// Any bytes as a level file: the loader reads them through the DOS file layer,
// then the level is flown for a few seconds of virtual time with the stick
// sweeping and the trigger pulled, so that drawing, collisions and shots meet
// whatever the cells hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "fuzz_pc.h"

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;

constexpr platform::Nanos kFlightTime = 6 * kSecond;

void LoadOnly(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshPc pc(kSecond);
  GameState.level = 1;
  bool returned = false;
  pc.Run([&] {
    LoadLevelFile();
    returned = true;
  });
  FUZZ_CHECK(returned);  // a readable file of any length loads
  const std::size_t rows = std::min<std::size_t>(size / 16, kMapRows);
  FUZZ_CHECK(LevelMap.rowCount == rows);
  for (std::size_t i = 0; i < rows * 16; ++i) FUZZ_CHECK(LevelMap.cells[i] == data[i]);
  for (std::size_t i = rows * 16; i < LevelMap.cells.size(); ++i)
    FUZZ_CHECK(LevelMap.cells[i] == 0);
}

void Fly() {
  fuzz::FreshPc pc(kFlightTime);
  platform::Machine& m = pc.machine();
  SpeakerInit();
  PrepareGameImages();
  GameState.level = 1;
  GameState.lives = 5;
  GameState.ControlChoice.useJoystick = true;
  JoystickCalibration = {150, 500, 850};
  // Full left to full right and back every two seconds; a shot every 150 ms.
  for (platform::Nanos t = 0; t < kFlightTime; t += 100 * kMillisecond) {
    const double phase = static_cast<double>(t % (2 * kSecond)) / static_cast<double>(kSecond);
    m.QueueInput(InputEvent::JoyAxis(t, phase <= 1.0 ? 2.0 * phase - 1.0 : 3.0 - 2.0 * phase));
  }
  for (platform::Nanos t = 50 * kMillisecond; t < kFlightTime; t += 150 * kMillisecond) {
    m.QueueInput(InputEvent::JoyButton(t, 1, true));
    m.QueueInput(InputEvent::JoyButton(t + 70 * kMillisecond, 1, false));
  }
  pc.Run([] { PlayLevel(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ClearScratchDir();
  fuzz::WriteFile("lev1.lev", data, size);
  LoadOnly(data, size);
  Fly();
  return 0;
}
