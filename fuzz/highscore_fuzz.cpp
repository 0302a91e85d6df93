// Any bytes as l.dat: the high-score screen reads them, ranks a new result,
// takes a typed name and writes the table anew. Whatever the old file held,
// the screen ends normally and leaves a complete l.dat that holds the table
// it showed.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_pc.h"
#include "graphics/video.h"
#include "screens/highscore.h"

namespace {

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;

// Enough for the screen and the typed name, with room to spare.
constexpr platform::Nanos kMaxTime = 5 * kSecond;

std::vector<std::uint8_t> Encoded(const HighScoreTableRecord& table) {
  std::vector<std::uint8_t> bytes;
  for (const HighScoreEntry& e : table) {
    for (std::size_t c = 0; c < 10; ++c) {
      const auto ch = c < e.name.size() ? static_cast<std::uint8_t>(e.name[c]) : 0;
      bytes.push_back(static_cast<std::uint8_t>(ch + NameByteOffset));
    }
    bytes.push_back(static_cast<std::uint8_t>(e.score));
    bytes.push_back(static_cast<std::uint8_t>(e.score >> 8));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ClearScratchDir();
  fuzz::WriteFile("l.dat", data, size);
  fuzz::FreshPc pc(kMaxTime);
  platform::Machine& m = pc.machine();
  // A lost game whose score may or may not make the table, depending on the file.
  GameState.lives = 0;
  GameState.score = 2000;
  // Typed once the screen waits for the name (it does after some 30 ms,
  // whatever the table holds) and before its cursor first blinks, which
  // the screen draws for a whole tick.
  const char typed[] = {'F', 'u', 'z', 'z', '\r'};
  platform::Nanos t = 100 * kMillisecond;
  for (char c : typed) {
    m.QueueInput(InputEvent::Key(t, static_cast<std::uint8_t>(c), c == '\r' ? 0x1C : 0x21));
    t += 5 * kMillisecond;
  }
  bool returned = false;
  pc.Run([&] {
    SetVideoMode(0x13);
    HighScoreScreen();
    returned = true;
  });
  FUZZ_CHECK(returned);

  std::ifstream in(fuzz::PathOf("l.dat"), std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
  FUZZ_CHECK(written == Encoded(HighScoreTable));
  // Nothing beside the table: no copy (l.dat.new.PID.N) and no lock.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDir())) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name.rfind("l.dat.new.", 0) != 0 && name != "l.dat.lock");
  }
  return 0;
}
