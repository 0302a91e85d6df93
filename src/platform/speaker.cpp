/*
 * Turns writes to the timer and the speaker control into a timeline of tone states, each in effect
 * until the next one's time. WriteMode chooses how WriteCounter assembles a divisor. Each
 * SpeakerReader keeps its own position in the shared timeline, and states no longer needed at the
 * slowest position are dropped.
 */
#include "speaker.h"

#include <algorithm>

namespace platform {

void Speaker::WriteMode(Nanos, std::uint8_t v) {
  if ((v >> 6) != 2) return;  // only channel 2 drives the speaker
  mode_ = v;
  // Drops a half-written pair, so the next byte counts as a low byte.
  expectHigh_ = false;
}

void Speaker::WriteCounter(Nanos t, std::uint8_t v) {
  std::uint8_t access = (mode_ >> 4) & 3;
  std::uint32_t divisor = state_.divisor & 0xFFFF;
  if (access == 3) {  // low byte, then high byte
    if (!expectHigh_) {
      lowByte_ = v;
      expectHigh_ = true;
      return;
    }
    // After mode B6h, bytes A9h and 04h give 04A9h, a divisor of 1193; the tone changes only at
    // this second byte.
    expectHigh_ = false;
    divisor = static_cast<std::uint32_t>(v) << 8 | lowByte_;
  } else if (access == 1) {
    divisor = v;
  } else if (access == 2) {
    divisor = static_cast<std::uint32_t>(v) << 8;
  } else {
    return;
  }
  state_.divisor = divisor == 0 ? 65536 : divisor;
  Record(t);
}

void Speaker::WriteControl(Nanos t, std::uint8_t v) {
  control_ = v;
  bool gate = (v & 1) != 0;
  bool spk = (v & 2) != 0;
  if (gate == state_.gate && spk == state_.speaker) return;
  state_.gate = gate;
  state_.speaker = spk;
  Record(t);
}

void Speaker::Record(Nanos t) {
  state_.time = t;
  if (!timeline_.empty() && timeline_.back().time == t) {
    timeline_.back() = state_;
  } else {
    timeline_.push_back(state_);
  }
  if (readers_.empty()) timeline_.erase(timeline_.begin(), timeline_.end() - 1);
}

void Speaker::LetGo() {
  if (timeline_.empty()) return;
  Nanos slowest = state_.time;
  for (const SpeakerReader* reader : readers_) slowest = std::min(slowest, reader->position());
  // With states at 10, 20 and 30 and the slowest reader at 25, this finds 30; the step back keeps
  // 20, and 10 goes.
  auto it = std::upper_bound(timeline_.begin(), timeline_.end(), slowest,
                             [](Nanos v, const ToneState& s) { return v < s.time; });
  if (it == timeline_.begin()) return;
  --it;  // the state in effect at the slowest position stays
  timeline_.erase(timeline_.begin(), it);
}

Speaker::~Speaker() {
  // A reader may outlive the speaker; with a null pointer it finds nothing unread.
  for (SpeakerReader* reader : readers_) reader->speaker_ = nullptr;
}

SpeakerReader::SpeakerReader(Speaker& speaker)
    : speaker_(&speaker),
      position_(speaker.timeline_.empty() ? 0 : speaker.timeline_.back().time) {
  speaker_->readers_.push_back(this);
}

SpeakerReader::~SpeakerReader() {
  if (!speaker_) return;
  std::erase(speaker_->readers_, this);
  speaker_->LetGo();
}

// Starts with the state already in effect at the position. The span points into the timeline, so
// use it before the next recorded change or call to Passed.
std::span<const ToneState> SpeakerReader::Unread() const {
  if (!speaker_) return {};
  const std::vector<ToneState>& all = speaker_->timeline_;
  auto it = std::upper_bound(all.begin(), all.end(), position_,
                             [](Nanos v, const ToneState& s) { return v < s.time; });
  if (it != all.begin()) --it;
  const auto from = static_cast<std::size_t>(it - all.begin());
  return std::span<const ToneState>(all.data() + from, all.size() - from);
}

void SpeakerReader::Passed(Nanos t) {
  if (t <= position_) return;
  position_ = t;
  if (speaker_) speaker_->LetGo();
}

}  // namespace platform
