// Timer channel 2 and port 61h: the PC speaker. Every change of the divisor or
// of the gate and speaker bits becomes a timestamped state on the tone
// timeline; the sound renderer turns that timeline into samples.
//
// The timeline has one owner, the speaker, and any number of readers (the
// window's sound queue, the page's worklet, a WAV file), each with its own
// read position. It keeps what some reader has not passed yet and lets go of
// the rest; with no reader it keeps only the state in effect.
#pragma once

#include <cstdint>
#include <span>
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

class SpeakerReader;

class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker();  // its readers are left reading nothing

  void WriteMode(Nanos t, std::uint8_t v);     // port 43h
  void WriteCounter(Nanos t, std::uint8_t v);  // port 42h
  void WriteControl(Nanos t, std::uint8_t v);  // port 61h
  std::uint8_t ReadControl() const { return control_; }

  const ToneState& current() const { return state_; }
  // The states kept: from the one in effect at the slowest reader's position
  // on, in time order.
  std::span<const ToneState> kept() const { return timeline_; }

 private:
  friend class SpeakerReader;

  void Record(Nanos t);
  // Lets go of the states that every reader has passed.
  void LetGo();

  ToneState state_;
  std::vector<ToneState> timeline_;
  std::vector<SpeakerReader*> readers_;
  std::uint8_t control_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t lowByte_ = 0;
  bool expectHigh_ = false;
};

// One reader's place on the speaker's timeline. It starts at the state in
// effect when it is made and holds the states from there on until it passes
// them. One that outlives its speaker reads nothing.
class SpeakerReader {
 public:
  explicit SpeakerReader(Speaker& speaker);
  SpeakerReader(const SpeakerReader&) = delete;
  SpeakerReader& operator=(const SpeakerReader&) = delete;
  ~SpeakerReader();

  // The states from the one in effect at position() on, in time order.
  std::span<const ToneState> Unread() const;
  // Everything before `t` has been taken; a later position only.
  void Passed(Nanos t);
  Nanos position() const { return position_; }

 private:
  friend class Speaker;

  Speaker* speaker_;
  Nanos position_;
};

}  // namespace platform
