// The speaker's sound as a WAV file: PCM, mono, 16-bit. Samples are appended
// as the run goes on; the sizes in the header are filled in when it closes.
// A pipe (--wav /dev/stdout | player) cannot go back to its header: it gets
// the sizes 0xFFFFFFFF of a stream, which players read up to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace outputs {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates the file with an empty data chunk.
  bool Open(const std::string& path, int sampleRate, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  // Appends samples; what no longer fits the format's 4 GiB is left out (see Close).
  void Append(const std::vector<std::int16_t>& samples);
  // Writes the sizes and closes the file. False with `error` when anything failed.
  bool Close(std::string& error);

 private:
  void Fail();

  std::FILE* file_ = nullptr;
  std::string path_;
  int rate_ = 0;
  std::uint64_t samples_ = 0;
  bool streaming_ = false;  // the header went out with a stream's sizes
  bool truncated_ = false;
  bool failed_ = false;
  int errno_ = 0;  // why the first write failed
};

}  // namespace outputs
