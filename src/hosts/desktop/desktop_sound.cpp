/*
 * Turns the emulated speaker's output into samples and queues them on an SDL audio device. Feed
 * does the steady work: it renders the time passed since the last call, scales it to the volume,
 * then pads or trims it against what the device still has to play. The state hangs on audio_:
 * while it is 0, Feed and PlayOut do nothing, and muting closes the device rather than queueing
 * silence.
 */
#include "desktop_sound.h"

#include <SDL.h>

#include <algorithm>
#include <type_traits>

#include "platform/machine.h"

namespace desktop {

namespace {

using platform::kMillisecond;
using platform::Machine;
using platform::Nanos;

static_assert(std::is_same_v<SDL_AudioDeviceID, std::uint32_t>);

// The device plays what is queued, kSoundLead behind the picture, and never
// more than kSoundMaxQueue.
constexpr Nanos kSoundLead = 20 * kMillisecond;
constexpr Nanos kSoundMaxQueue = 60 * kMillisecond;
constexpr int kSoundDeviceSamples = 256;  // 5.8 ms a buffer at 44100 Hz

}  // namespace

// The product is taken in int before the division, so it cannot overflow: -20000 at volume 30
// gives -6000. A volume below 0 counts as 0 and gives silence.
void ScaleToVolume(std::vector<std::int16_t>& samples, int volume) {
  if (volume >= 100) return;
  for (std::int16_t& sample : samples) {
    sample = static_cast<std::int16_t>(sample * std::clamp(volume, 0, 100) / 100);
  }
}

void FitToQueue(std::vector<std::int16_t>& samples, std::size_t queued, int rate) {
  const auto perSecond = static_cast<std::size_t>(rate);
  const std::size_t lead = perSecond * kSoundLead / platform::kSecond;
  const std::size_t most = perSecond * kSoundMaxQueue / platform::kSecond;
  if (queued == 0) {
    samples.insert(samples.begin(), lead, 0);
  } else if (queued + samples.size() > most) {
    // Only new samples are dropped, never queued ones. At 44100 Hz the lead is 882 and the most
    // 2646: with 2500 queued and 735 new, the excess of 2353 is cut to 735, so the whole batch
    // goes.
    std::size_t excess = std::min(queued + samples.size() - lead, samples.size());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(excess));
  }
}

bool DesktopSound::Start(std::string& error) {
  if (mute_ || Open()) return true;
  error = SDL_GetError();
  return false;
}

bool DesktopSound::Open() {
  if (audio_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = sound_.sampleRate();
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kSoundDeviceSamples;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  // SDL opens a device paused; it plays nothing until this call.
  if (audio_) SDL_PauseAudioDevice(audio_, 0);
  return audio_ != 0;
}

void DesktopSound::Close() {
  if (!audio_) return;
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  // Feed makes a new reader once a device is open again.
  soundRead_.reset();
}

void DesktopSound::Feed(Machine& machine) {
  // Muted or without a device, the window reads nothing of the speaker.
  if (!audio_) return;
  if (!soundRead_) soundRead_.emplace(machine.speaker());
  if (machine.Now() <= sound_.renderedUntil()) return;
  samples_.clear();
  sound_.Render(*soundRead_, machine.Now(), samples_);
  ScaleToVolume(samples_, volume_);
  FitToQueue(samples_, SDL_GetQueuedAudioSize(audio_) / sizeof(std::int16_t), sound_.sampleRate());
  if (!samples_.empty()) {
    SDL_QueueAudio(audio_, samples_.data(),
                   static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
  }
}

void DesktopSound::PlayOut() {
  if (!audio_) return;
  for (int i = 0; i < 50 && SDL_GetQueuedAudioSize(audio_) > 0; ++i) SDL_Delay(10);
}

bool DesktopSound::Change(bool toggleMute, int volumeStep, std::string& error) {
  changed_ = true;
  bool opened = true;
  if (toggleMute) {
    mute_ = !mute_;
    if (mute_) {
      Close();
    } else if (!Open()) {
      // mute_ stays false here though no device is open, and the volume step below still applies.
      error = SDL_GetError();
      opened = false;
    }
  }
  volume_ = std::clamp(volume_ + volumeStep, 0, 100);
  return opened;
}

}  // namespace desktop
