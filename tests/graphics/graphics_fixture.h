// A fresh PC with the graphics state at its start values, and ways to look at
// video memory the way the screens and the monitor see it.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "graphics/video.h"
#include "support/pc_fixture.h"

namespace rotorflug::testing {

struct PortWrite {
  std::uint16_t port;
  std::uint16_t value;
  bool word;
  bool operator==(const PortWrite&) const = default;
};

inline void PrintTo(const PortWrite& w, std::ostream* os) {
  *os << std::hex << (w.word ? "word " : "byte ") << w.port << "h <- " << w.value << "h";
}

class GraphicsTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetVideoState();
  }

  // The writes recorded so far, without times and reads.
  std::vector<PortWrite> Writes() {
    std::vector<PortWrite> w;
    for (const auto& a : machine().portLog()) {
      if (a.write) w.push_back({a.port, a.value, a.word});
    }
    return w;
  }
  std::size_t Reads(std::uint16_t port) {
    std::size_t n = 0;
    for (const auto& a : machine().portLog()) n += !a.write && a.port == port;
    return n;
  }
  void StartRecording() {
    machine().portLog().clear();
    machine().RecordPorts(true);
  }

  // Mode 13h: the byte at a linear offset of the banked screen (bank = offset div 65536).
  std::uint8_t Linear(std::uint32_t offset) {
    return machine().vga().plane(static_cast<int>(offset & 3), offset >> 2);
  }
  std::uint8_t Pixel13(int x, int y) { return Linear(static_cast<std::uint32_t>(y * 320 + x)); }
  void FillScreen13(std::uint8_t colour) {
    for (std::uint32_t a = 0; a < 64000; ++a) {
      machine().vga().setPlane(static_cast<int>(a & 3), a >> 2, colour);
    }
  }

  // The 320x200 palette indices seen with the given start address.
  std::vector<std::uint8_t> Screen(std::uint16_t start = 0) {
    std::vector<std::uint8_t> s(320 * 200);
    machine().vga().RenderIndices(start, s.data());
    return s;
  }
};

}  // namespace rotorflug::testing
