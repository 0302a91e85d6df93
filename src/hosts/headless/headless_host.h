// The host without window or sound device: the PC runs on virtual time as fast
// as it can. Its output goes to files: PNG screenshots of the picture at the
// requested retraces, the speaker's sound as a WAV file, the game's trace as
// JSON Lines; console output goes to a stream as UTF-8 text.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/common/console.h"
#include "hosts/common/script.h"
#include "hosts/common/sound_renderer.h"
#include "hosts/headless/wav_writer.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace headless {

class HeadlessHost final : public platform::Host {
 public:
  // The sound is rendered in pieces of this much virtual time as the run goes on.
  static constexpr platform::Nanos kSoundChunk = platform::kSecond;

  explicit HeadlessHost(std::ostream& console);
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;
  ~HeadlessHost() override;

  // Outputs, created before the run; false with `error` when they cannot be.
  bool OpenTrace(const std::string& path, std::string& error);
  bool OpenWav(const std::string& path, std::string& error);
  // A screenshot of the first retrace at or after its time.
  void AddScreenshot(const hosts::ScreenshotRequest& request);
  // Another host plays the speaker and trims its timeline (a window without
  // a WAV); otherwise this host trims it, whether it writes a WAV or not.
  void SetSoundPlayedElsewhere(bool elsewhere) { soundPlayedElsewhere_ = elsewhere; }

  // Ends the run at the machine's time: the rest of the sound, the console's
  // last bytes, the files closed. Returns one message for every output that
  // could not be written and every screenshot whose time the run never reached.
  std::vector<std::string> Finish(platform::Machine& machine);
  // An output could not be written (among Finish's messages).
  bool writeFailed() const { return writeFailed_; }

  void OnRetrace(platform::Machine& machine, platform::Nanos time) override;
  platform::Nanos Idle(platform::Machine& machine, platform::Nanos until) override;
  void OnVideoModeChange(platform::Machine& machine, bool graphics) override;
  void OnConsoleOutput(std::string_view cp437) override;
  void OnTrace(std::string_view line) override;

 private:
  void RenderSound(platform::Machine& machine, platform::Nanos until);
  void WriteFailed(const std::string& problem);

  std::ostream& console_;
  hosts::ConsoleDecoder decoder_;

  std::FILE* trace_ = nullptr;
  std::string tracePath_;
  bool traceFailed_ = false;

  std::vector<hosts::ScreenshotRequest> screenshots_;  // in time order
  std::size_t nextScreenshot_ = 0;
  std::unique_ptr<platform::Picture> picture_;
  std::vector<std::string> problems_;
  bool writeFailed_ = false;

  WavWriter wav_;
  bool soundPlayedElsewhere_ = false;
  hosts::SoundRenderer renderer_;
  std::vector<std::int16_t> samples_;
};

}  // namespace headless
