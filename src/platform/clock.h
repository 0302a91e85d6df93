// The emulated PC's virtual clock: nanoseconds since power-on, advanced only
// by what the program does. All timing constants of the machine live here.
#pragma once

#include <cstdint>

namespace platform {

using Nanos = std::int64_t;

constexpr Nanos kMicrosecond = 1'000;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

// Cost of the game's own actions in virtual time.
constexpr Nanos kPortAccessCost = 1 * kMicrosecond;   // one ISA bus cycle, in or out
constexpr Nanos kBiosDataReadCost = 250;              // a read of the BIOS data area
constexpr Nanos kDriverCallCost = 20 * kMicrosecond;  // INT 33h, INT 15h entry
// Video memory through a fast 16-bit ISA VGA card of the early 1990s, with
// a write buffer: about 5.5 million transfers a second, a word as quick as a
// byte. At this rate the title's wipe (345 pixels after its first retrace)
// outlasts a retrace of 63.6 us, so its triangle grows one step per retrace,
// while the busiest frame of the shipped levels (about 68000 transfers, 14 ms
// in all) still fits into one refresh: two frames to a BIOS tick.
constexpr Nanos kVideoByteCost = 182;                   // a byte written to or read from A000h
constexpr Nanos kVideoWordCost = kVideoByteCost;        // a word: one transfer on the 16-bit bus
constexpr Nanos kVideoBiosCallCost = 5 * kMicrosecond;  // INT 10h: entry, dispatch, return
constexpr Nanos kModeSetCost = 2 * kMillisecond;        // INT 10h 00h: programming the card; a
                                                        // clear of the screen comes on top

// The 8253/8254 timer: input clock and the BIOS tick (IRQ 0 every 65536 clocks).
constexpr std::int64_t kPitHz = 1'193'180;
constexpr std::int64_t kPitClocksPerTick = 65'536;

// VGA 320x200 timing: 25.175 MHz dot clock, 800 dots x 449 lines = 70.086 Hz.
// Vertical retrace (Input Status 1 bit 3) spans 2 of the 449 lines, after the
// 400 displayed lines and 12 lines of front porch.
constexpr std::int64_t kDotsPerFrame = 800 * 449;
constexpr std::int64_t kDotsBeforeRetrace = 800 * 412;
constexpr std::int64_t kDotsOfRetrace = 800 * 2;
// 1e9 / 25.175e6 = 40000 / 1007 nanoseconds per dot.
constexpr std::int64_t kDotNanosNumerator = 40'000;
constexpr std::int64_t kDotNanosDenominator = 1'007;

__extension__ typedef unsigned __int128 Wide;

// BIOS ticks counted at time t (t >= 0).
constexpr std::int64_t TicksAt(Nanos t) {
  return static_cast<std::int64_t>(static_cast<Wide>(t) * kPitHz /
                                   (static_cast<Wide>(kPitClocksPerTick) * kSecond));
}

// The first moment at which the tick count is n.
constexpr Nanos TickStart(std::int64_t n) {
  Wide num = static_cast<Wide>(n) * kPitClocksPerTick * kSecond;
  return static_cast<Nanos>((num + kPitHz - 1) / kPitHz);
}

// Time of dot d of the video timing (rounded up to the next nanosecond).
constexpr Nanos DotTime(std::int64_t d) {
  Wide num = static_cast<Wide>(d) * kDotNanosNumerator;
  return static_cast<Nanos>((num + kDotNanosDenominator - 1) / kDotNanosDenominator);
}

constexpr Nanos RetraceStart(std::int64_t frame) {
  return DotTime(frame * kDotsPerFrame + kDotsBeforeRetrace);
}
constexpr Nanos RetraceEnd(std::int64_t frame) {
  return DotTime(frame * kDotsPerFrame + kDotsBeforeRetrace + kDotsOfRetrace);
}

// Index of the frame whose retrace is the first to start at or after t.
constexpr std::int64_t FrameOfNextRetrace(Nanos t) {
  // dots elapsed at t, rounded down
  Wide dots = static_cast<Wide>(t) * kDotNanosDenominator / kDotNanosNumerator;
  std::int64_t d = static_cast<std::int64_t>(dots);
  std::int64_t frame =
      (d - kDotsBeforeRetrace) >= 0 ? (d - kDotsBeforeRetrace) / kDotsPerFrame : -1;
  while (frame < 0 || RetraceStart(frame) < t) ++frame;
  while (frame > 0 && RetraceStart(frame - 1) >= t) --frame;
  return frame;
}

}  // namespace platform
