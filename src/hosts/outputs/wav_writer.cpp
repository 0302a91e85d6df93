#include "wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/common/printable.h"

namespace outputs {

namespace {

constexpr std::uint32_t kHeaderSize = 44;
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderSize - 8);
// The sizes of a stream whose length is not known when its header goes out
// (a pipe cannot be rewound): the largest, which players read as "to the end".
constexpr std::uint32_t kStreamingSize = 0xFFFFFFFF;

void Put16(unsigned char*& p, std::uint16_t v) {
  *p++ = static_cast<unsigned char>(v);
  *p++ = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char*& p, std::uint32_t v) {
  Put16(p, static_cast<std::uint16_t>(v));
  Put16(p, static_cast<std::uint16_t>(v >> 16));
}

void PutTag(unsigned char*& p, const char* tag) {
  std::memcpy(p, tag, 4);
  p += 4;
}

void Header(unsigned char (&h)[kHeaderSize], int rate, std::uint32_t dataBytes) {
  unsigned char* p = h;
  PutTag(p, "RIFF");
  Put32(p, dataBytes == kStreamingSize ? kStreamingSize : dataBytes + kHeaderSize - 8);
  PutTag(p, "WAVE");
  PutTag(p, "fmt ");
  Put32(p, 16);  // size of the format chunk
  Put16(p, 1);   // PCM
  Put16(p, 1);   // mono
  Put32(p, static_cast<std::uint32_t>(rate));
  Put32(p, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  Put16(p, 2);                                     // bytes per sample frame
  Put16(p, 16);                                    // bits per sample
  PutTag(p, "data");
  Put32(p, dataBytes);
}

}  // namespace

void WavWriter::Fail() {
  if (!failed_) errno_ = errno;
  failed_ = true;
}

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, int sampleRate, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = hosts::CannotWrite(path, errno);
    return false;
  }
  path_ = path;
  rate_ = sampleRate;
  // A pipe or a terminal takes the header once, with the sizes of a stream;
  // a file gets its true sizes when it closes.
  streaming_ = ::lseek(::fileno(file_), 0, SEEK_CUR) < 0 && errno == ESPIPE;
  unsigned char h[kHeaderSize];
  Header(h, rate_, streaming_ ? kStreamingSize : 0);
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) Fail();
  return true;
}

void WavWriter::Append(const std::vector<std::int16_t>& samples) {
  if (!file_ || failed_) return;
  std::uint64_t room = kMaxDataBytes / 2 - samples_;
  std::size_t n = samples.size();
  if (n > room) {
    n = static_cast<std::size_t>(room);
    truncated_ = true;
  }
  // Little-endian samples, whatever the machine's byte order.
  std::vector<unsigned char> bytes(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail();
  samples_ += n;
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  unsigned char h[kHeaderSize];
  Header(h, rate_, static_cast<std::uint32_t>(samples_ * 2));
  if (!streaming_ && !failed_ && std::fseek(file_, 0, SEEK_SET) != 0) Fail();
  if (!streaming_ && !failed_ && std::fwrite(h, 1, sizeof h, file_) != sizeof h) Fail();
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  if (failed_) {
    error = hosts::CannotWrite(path_, errno_);
    return false;
  }
  if (truncated_) {
    error =
        hosts::Printable(path_) + ": the sound is longer than a WAV file holds and was cut short";
    return false;
  }
  return true;
}

}  // namespace outputs
