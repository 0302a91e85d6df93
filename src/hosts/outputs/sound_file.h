// The speaker's sound as a WAV file, read from the speaker through a reader
// of its own and rendered in pieces of virtual time as the run goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/sound_renderer.h"
#include "hosts/outputs/wav_writer.h"
#include "platform/speaker.h"

namespace platform {
class Machine;
}

namespace outputs {

class SoundFile {
 public:
  // The sound is rendered in pieces of this much virtual time.
  static constexpr platform::Nanos kChunk = platform::kSecond;

  // Creates the file; false with `error` when it cannot be.
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return wav_.isOpen(); }
  // Reads the speaker of `machine` from its start on.
  void Listen(platform::Machine& machine);
  // A piece is rendered whenever a whole one has passed.
  void OnRetrace(platform::Nanos time);
  // The rest up to `until`, then the file closed; false with `error` when
  // anything failed.
  bool Close(platform::Nanos until, std::string& error);

 private:
  void Render(platform::Nanos until);

  WavWriter wav_;
  hosts::SoundRenderer renderer_;
  std::optional<platform::SpeakerReader> reader_;
  std::vector<std::int16_t> samples_;
};

}  // namespace outputs
