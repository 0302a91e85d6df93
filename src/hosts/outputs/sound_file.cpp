/*
 * Carries the speaker's sound through a reader and a renderer into the WAV writer; Open has to
 * come before Listen, which attaches no reader while no file is open.
 */
#include "sound_file.h"

#include "platform/machine.h"

namespace outputs {

using platform::Nanos;

bool SoundFile::Open(const std::string& path, std::string& error) {
  return wav_.Open(path, renderer_.sampleRate(), error);
}

void SoundFile::Listen(platform::Machine& machine) {
  if (wav_.isOpen()) reader_.emplace(machine.speaker());
}

void SoundFile::OnRetrace(Nanos time) {
  if (reader_ && time - renderer_.renderedUntil() >= kChunk) Render(time);
}

bool SoundFile::Close(Nanos until, std::string& error) {
  if (!wav_.isOpen()) return true;
  // Must precede the reset, since Render does nothing without a reader.
  Render(until);
  reader_.reset();
  return wav_.Close(error);
}

void SoundFile::Render(Nanos until) {
  if (!reader_) return;
  samples_.clear();
  renderer_.Render(*reader_, until, samples_);
  wav_.Append(samples_);
}

}  // namespace outputs
