// The PC speaker through the sound card: SDL's sound device is fed the
// speaker's samples a little behind the picture, at the loudness the player
// sets with F8 (off and on), F9 and F10 (down and up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/sound_renderer.h"
#include "platform/speaker.h"

namespace platform {
class Machine;
}

namespace desktop {

constexpr int kVolumeStep = 10;  // of 100, a press of F9 or F10

// `samples` at `volume` of 100 (0 to 100) of the speaker's full loudness.
void ScaleToVolume(std::vector<std::int16_t>& samples, int volume);
// `samples` fitted to a device that has `queued` samples of `rate` a second
// yet to play: a queue that ran dry (the program was held up) starts again
// with the lead; one that would grow past its most (the sound card's clock
// runs slow) drops the excess, back to the lead.
void FitToQueue(std::vector<std::int16_t>& samples, std::size_t queued, int rate);

class DesktopSound {
 public:
  DesktopSound(bool mute, int volume) : mute_(mute), volume_(volume) {}
  DesktopSound(const DesktopSound&) = delete;
  DesktopSound& operator=(const DesktopSound&) = delete;
  ~DesktopSound() { Close(); }

  // Opens the device unless the sound is off; false when it cannot be, with
  // SDL's reason in `error` (the game then plays silently).
  bool Start(std::string& error);
  void Close();
  // Plays the speaker up to the machine's present moment.
  void Feed(platform::Machine& machine);
  // The last tones queued are played out (for at most half a second).
  void PlayOut();
  // Sound off and on, and the loudness by `volumeStep`; false with SDL's
  // reason in `error` when the device cannot be opened again.
  bool Change(bool toggleMute, int volumeStep, std::string& error);

  bool muted() const { return mute_; }
  int volume() const { return volume_; }
  // Whether the player changed the sound with its keys.
  bool changed() const { return changed_; }
  // Whether a device plays the sound.
  bool playing() const { return audio_ != 0; }

 private:
  bool Open();

  bool mute_;
  int volume_;
  bool changed_ = false;
  std::uint32_t audio_ = 0;                           // SDL's sound device; 0 for none
  std::optional<platform::SpeakerReader> soundRead_;  // while the sound device is open
  hosts::SoundRenderer sound_;
  std::vector<std::int16_t> samples_;
};

}  // namespace desktop
