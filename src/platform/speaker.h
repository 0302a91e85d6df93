// Timer channel 2 and port 61h: the PC speaker. Every change of the divisor or
// of the gate and speaker bits becomes a timestamped state on the tone
// timeline; the sound renderer turns that timeline into samples.
#pragma once

#include <cstdint>
#include <vector>

#include "clock.h"

namespace platform {

struct ToneState {
  Nanos time = 0;
  std::uint32_t divisor = 65536;  // counts of the 1193180 Hz clock per cycle; 0 is 65536
  bool gate = false;              // port 61h bit 0: channel 2 counts
  bool speaker = false;           // port 61h bit 1: channel 2 output drives the speaker
  bool sounding() const { return gate && speaker; }
};

class Speaker {
 public:
  void WriteMode(Nanos t, std::uint8_t v);     // port 43h
  void WriteCounter(Nanos t, std::uint8_t v);  // port 42h
  void WriteControl(Nanos t, std::uint8_t v);  // port 61h
  std::uint8_t ReadControl() const { return control_; }

  const std::vector<ToneState>& timeline() const { return timeline_; }
  const ToneState& current() const { return state_; }
  // Drops the states before `t` that a renderer has consumed, keeping the one in effect at t.
  void DiscardBefore(Nanos t);

 private:
  void Record(Nanos t);

  ToneState state_;
  std::vector<ToneState> timeline_;
  std::uint8_t control_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t lowByte_ = 0;
  bool expectHigh_ = false;
};

}  // namespace platform
