// Any bytes as a level file: the level is loaded through the DOS file layer
// and flown for a second of virtual time with the stick sweeping and the
// trigger pulled, so that drawing, collisions and shots meet whatever the
// cells hold. A second is enough for a crash at the start to play out and for
// a level of 12 rows to be won; deeper rows are the same cells met later,
// which an input meets sooner by holding them in its first rows.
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

constexpr platform::Nanos kFlightTime = kSecond;

// The stick from full left to full right and back; a shot every 150 ms.
void QueueFlightInput(platform::Machine& m) {
  constexpr platform::Nanos kSweep = kFlightTime / 2;
  for (platform::Nanos t = 0; t < kFlightTime; t += 50 * kMillisecond) {
    const double phase = static_cast<double>(t % (2 * kSweep)) / static_cast<double>(kSweep);
    m.QueueInput(InputEvent::JoyAxis(t, phase <= 1.0 ? 2.0 * phase - 1.0 : 3.0 - 2.0 * phase));
  }
  for (platform::Nanos t = 50 * kMillisecond; t < kFlightTime; t += 150 * kMillisecond) {
    m.QueueInput(InputEvent::JoyButton(t, 1, true));
    m.QueueInput(InputEvent::JoyButton(t + 70 * kMillisecond, 1, false));
  }
}

// A cell as loaded, or as shots left it: a target shot once is damaged, a
// damaged one shot is gone.
bool LoadedOrShot(std::uint8_t loaded, std::uint8_t now) {
  if (now == loaded) return true;
  if (loaded == kIntactTarget) return now == kDamagedTarget || now == kEmpty;
  return loaded == kDamagedTarget && now == kEmpty;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ClearScratchDir();
  fuzz::WriteFile("lev1.lev", data, size);
  fuzz::FreshPc pc(kFlightTime);
  SpeakerInit();
  PrepareGameImages();
  GameState.level = 1;
  GameState.lives = 5;
  GameState.ControlChoice.useJoystick = true;
  JoystickCalibration = {150, 500, 850};
  QueueFlightInput(pc.machine());
  pc.Run([] { PlayLevel(); });

  // A readable file of any length loads: as many whole rows as it holds, up to 200.
  const std::size_t rows = std::min<std::size_t>(size / 16, kMapRows);
  FUZZ_CHECK(LevelMap.rowCount == rows);
  for (std::size_t i = 0; i < rows * 16; ++i) FUZZ_CHECK(LoadedOrShot(data[i], LevelMap.cells[i]));
  for (std::size_t i = rows * 16; i < LevelMap.cells.size(); ++i)
    FUZZ_CHECK(LevelMap.cells[i] == 0);
  return 0;
}
