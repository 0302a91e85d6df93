// VGA with a Tseng ET4000-style bank register: four planes, the Sequencer's
// Map Mask and Memory Mode, the CRTC registers the game programs, the DAC.
// Timing (retrace) belongs to the machine's clock; this is the card's state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
using Picture = std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>;  // RGB, 8 bits each
using Rgb6 = std::array<std::uint8_t, 3>;

class Vga {
 public:
  // 1 MiB of video memory as on an ET4000: four planes of 256 KiB. The CPU
  // window A000h shows 64 KiB of it, chosen by the bank register.
  static constexpr std::size_t kPlaneSize = 256 * 1024;
  static constexpr std::size_t kMemorySize = 4 * kPlaneSize;
  static constexpr std::uint8_t kSeqMapMask = 0x02;
  static constexpr std::uint8_t kSeqMemoryMode = 0x04;
  static constexpr std::uint8_t kCrtcStartHigh = 0x0C;
  static constexpr std::uint8_t kCrtcStartLow = 0x0D;
  static constexpr std::uint8_t kCrtcUnderline = 0x14;
  static constexpr std::uint8_t kCrtcModeControl = 0x17;

  Vga();
  // Powered on afresh: memory cleared and every register as at start-up,
  // keeping the allocation of the memory.
  void PowerOn();

  // BIOS mode set: 13h (320x200x256, standard palette) or 03h (text). Mode 13h
  // clears its screen, the 64000 bytes at A000h (plane addresses below
  // kMode13hPlaneBytes), unless asked to keep memory; the text screen is not
  // modelled, so a text mode set leaves the planes as they are.
  static constexpr std::size_t kMode13hPlaneBytes = 64000 / 4;
  void SetMode(std::uint8_t mode, bool clearScreen = true);
  bool graphics() const { return graphics_; }
  std::uint8_t mode() const { return mode_; }

  // Port side.
  void WriteSequencerIndex(std::uint8_t v) { seqIndex_ = v; }
  void WriteSequencerData(std::uint8_t v) { WriteSequencer(seqIndex_, v); }
  // Index and data as one word write: how Mode X drawing sets its Map Mask.
  void WriteSequencer(std::uint8_t index, std::uint8_t data) {
    seqIndex_ = index;
    seq_[index & 7] = data;
    if ((index & 7) == kSeqMapMask) {
      MapMaskChanged(data);
    } else if ((index & 7) == kSeqMemoryMode) {
      UpdateWriteMode();
    }
  }
  std::uint8_t ReadSequencerData() const { return seq_[seqIndex_ & 7]; }
  void WriteCrtcIndex(std::uint8_t v) { crtcIndex_ = v; }
  void WriteCrtcData(std::uint8_t v) { crtc_[crtcIndex_ % crtc_.size()] = v; }
  std::uint8_t ReadCrtcData() const { return crtc_[crtcIndex_ % crtc_.size()]; }
  void WriteDacWriteIndex(std::uint8_t v);
  void WriteDacReadIndex(std::uint8_t v);
  void WriteDacData(std::uint8_t v);
  std::uint8_t ReadDacData();
  void WriteBank(std::uint8_t v) {
    bank_ = v;
    writeBase_ = static_cast<std::size_t>(v & 0x0F) * 0x10000;
  }
  std::uint8_t bank() const { return bank_; }

  // CPU side: a byte at A000:offset, through chain-4 or the Map Mask.
  void WriteCpu(std::uint16_t offset, std::uint8_t value) {
    const std::size_t linear = writeBase_ + offset;
    if (writeKind_ == WriteKind::kOnePlane) {  // the Mode X drawing's own case
      *OnePlaneAt(offset) = VideoByte{value};
      return;
    }
    const VideoByte v{value};
    switch (writeKind_) {
      case WriteKind::kNone:  // text mode maps B800h, not A000h
      case WriteKind::kOnePlane:
        return;
      case WriteKind::kChain4:  // plane linear mod 4 at linear div 4
        if (mapMask_ >> (linear & 3) & 1)
          memory_[(linear & 3) * kPlaneSize + ((linear & (kMemorySize - 1)) >> 2)] = v;
        return;
      case WriteKind::kAllPlanes:
      case WriteKind::kPlanes: {
        VideoByte* a = &memory_[linear & (kPlaneSize - 1)];
        for (unsigned p = 0; p < 4; ++p)
          if (mapMask_ >> p & 1) a[p * kPlaneSize] = v;
        return;
      }
    }
  }
  // n bytes at A000:offset on (the offset wrapping as the CPU's would).
  void WriteCpuRun(std::uint16_t offset, const std::uint8_t* bytes, std::size_t n) {
    if (writeKind_ != WriteKind::kOnePlane || offset + n > 0x10000) {  // or wrapping
      for (std::size_t i = 0; i < n; ++i)
        WriteCpu(static_cast<std::uint16_t>(offset + i), bytes[i]);
      return;
    }
    // Within one 64 KiB bank, so within one plane, side by side.
    CopyShort(OnePlaneAt(offset), bytes, n);
  }
  // `rows` runs of `width` bytes each, `stride` bytes apart at A000:offset on,
  // their bytes one after the other at `bytes`: a sprite or tile, row by row.
  void WriteCpuRect(std::uint16_t offset, const std::uint8_t* bytes, std::size_t width,
                    std::size_t rows, std::uint16_t stride) {
    if (writeKind_ == WriteKind::kOnePlane && WithinBank(offset, width, rows, stride)) {
      CopyRect(OnePlaneAt(offset), bytes, width, rows, stride);
      return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      WriteCpuRun(offset, bytes, width);
      offset = static_cast<std::uint16_t>(offset + stride);
      bytes += width;
    }
  }
  // A Mode X picture plane by plane: for each plane p, the Map Mask set to p
  // alone and then WriteCpuRect from planes + p * planeBytes.
  void WritePlanesRect(std::uint16_t offset, const std::uint8_t* planes, std::size_t planeBytes,
                       std::size_t width, std::size_t rows, std::uint16_t stride) {
    if (planar_ && WithinBank(offset, width, rows, stride)) {
      // Nothing sees the Map Mask between the planes: it ends on the last.
      VideoByte* to = &memory_[(writeBase_ + offset) & (kPlaneSize - 1)];
      for (std::size_t p = 0; p < 4; ++p)
        CopyRect(to + p * kPlaneSize, planes + p * planeBytes, width, rows, stride);
      WriteSequencer(kSeqMapMask, 0x08);
      return;
    }
    for (unsigned p = 0; p < 4; ++p) {
      WriteSequencer(kSeqMapMask, static_cast<std::uint8_t>(1u << p));
      WriteCpuRect(offset, planes + p * planeBytes, width, rows, stride);
    }
  }
  // A word at A000:offset (offset < FFFFh): the low byte at offset, the high at offset + 1.
  void WriteCpu16(std::uint16_t offset, std::uint16_t value) {
    const auto low = static_cast<std::uint8_t>(value), high = static_cast<std::uint8_t>(value >> 8);
    if (writeKind_ == WriteKind::kAllPlanes) {
      // Both addresses lie in one bank: side by side in each plane.
      VideoByte* a = &memory_[(writeBase_ + offset) & (kPlaneSize - 1)];
      for (std::size_t p = 0; p < 4; ++p) {
        a[p * kPlaneSize] = VideoByte{low};
        a[p * kPlaneSize + 1] = VideoByte{high};
      }
      return;
    }
    WriteCpu(offset, low);
    WriteCpu(static_cast<std::uint16_t>(offset + 1), high);
  }
  // n words at A000:offset on (offset + 2n <= 10000h): as n WriteCpu16 calls.
  void FillCpu16(std::uint16_t offset, std::uint16_t value, std::size_t n);
  std::uint8_t ReadCpu(std::uint16_t offset) const;

  // Register and memory state, for the picture and for tests.
  std::uint8_t sequencer(std::uint8_t index) const { return seq_[index & 7]; }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index % crtc_.size()]; }
  std::uint16_t startAddress() const {
    return static_cast<std::uint16_t>(crtc_[kCrtcStartHigh] << 8 | crtc_[kCrtcStartLow]);
  }
  bool chain4() const { return (seq_[kSeqMemoryMode] & 0x08) != 0; }
  std::uint8_t plane(int p, std::size_t address) const {
    return static_cast<std::uint8_t>(
        memory_[static_cast<std::size_t>(p & 3) * kPlaneSize + address % kPlaneSize]);
  }
  void setPlane(int p, std::size_t address, std::uint8_t v) {
    memory_[static_cast<std::size_t>(p & 3) * kPlaneSize + address % kPlaneSize] = VideoByte{v};
  }
  const Rgb6& dac(int index) const { return dac_[static_cast<std::size_t>(index) & 0xFF]; }

  // The picture a monitor shows with the given (latched) start address:
  // pixel (x, y) is plane x mod 4 at start + y*80 + x div 4, through the DAC.
  void RenderPicture(std::uint16_t start, Picture& rgb) const;
  // The same as palette indices, 320 x 200.
  void RenderIndices(std::uint16_t start, std::uint8_t* indices) const;

  static std::uint8_t Expand6To8(std::uint8_t c) {
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
  }

 private:
  void LoadStandardPalette();
  void UpdateWriteMode();
  // A new Map Mask, which Mode X drawing sets before every plane it draws.
  void MapMaskChanged(std::uint8_t mask) {
    mapMask_ = mask & 0x0Fu;
    onePlane_ = kOnlyPlane[mapMask_];
    if (planar_) writeKind_ = kPlanarKind[mapMask_];
  }

  // The four planes one after the other: plane p's byte at address a is
  // memory_[p * kPlaneSize + a], so that the drawing of Mode X, a plane at a
  // time, writes side by side.
  // Not a character type, so that the compiler knows a write to video memory
  // changes none of the card's registers or anything else of the machine's.
  enum class VideoByte : std::uint8_t {};
  explicit Vga(std::vector<VideoByte>&& memory);  // powered on in the memory given
  // Where A000:offset lands in the one plane the Map Mask enables.
  VideoByte* OnePlaneAt(std::uint16_t offset) {
    return &memory_[onePlane_ * kPlaneSize + ((writeBase_ + offset) & (kPlaneSize - 1))];
  }
  // Whether a rectangle from A000:offset on stays below the end of the bank.
  static bool WithinBank(std::uint16_t offset, std::size_t width, std::size_t rows,
                         std::uint16_t stride) {
    return rows == 0 || offset + (rows - 1) * stride + width <= 0x10000;
  }
  // Rows of a rectangle into one plane, side by side in it.
  static void CopyRect(VideoByte* to, const std::uint8_t* bytes, std::size_t width,
                       std::size_t rows, std::uint16_t stride) {
    if (width == 5) {  // a tile's rows: a four-byte move and a byte, both loaded first
      for (std::size_t r = 0; r < rows; ++r, to += stride, bytes += width) {
        std::uint32_t head;
        std::memcpy(&head, bytes, 4);
        const std::uint8_t fifth = bytes[4];
        std::memcpy(to, &head, 4);
        to[4] = VideoByte{fifth};
      }
      return;
    }
    for (std::size_t r = 0; r < rows; ++r, to += stride, bytes += width)
      CopyShort(to, bytes, width);
  }
  // n bytes into video memory; a tile's row is five, where a call to memcpy
  // would cost more than the copy.
  static void CopyShort(VideoByte* to, const std::uint8_t* from, std::size_t n) {
    if (n >= 4 && n <= 8) {  // two four-byte moves, overlapping as they need
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 8) {
      std::memcpy(to, from, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = VideoByte{from[i]};
    }
  }
  std::vector<VideoByte> memory_;
  std::size_t writeBase_ = 0;  // the write bank's first linear address
  // Derived from the mode and the Sequencer for CPU writes: which way a write
  // goes, the Map Mask's four bits and the one plane it enables (if only one).
  enum class WriteKind : std::uint8_t { kNone, kChain4, kOnePlane, kAllPlanes, kPlanes };
  WriteKind writeKind_ = WriteKind::kNone;
  bool planar_ = false;  // graphics unchained: the Map Mask picks the way
  // By Map Mask: the plane it enables if only one (else 0), and the way an
  // unchained write goes.
  static constexpr std::array<std::uint8_t, 16> kOnlyPlane{0, 0, 1, 0, 2, 0, 0, 0, 3};
  static constexpr std::array<WriteKind, 16> kPlanarKind = [] {
    std::array<WriteKind, 16> kinds{};
    for (unsigned m = 0; m < 16; ++m)
      kinds[m] = (m == 1 || m == 2 || m == 4 || m == 8) ? WriteKind::kOnePlane
                 : m == 0x0F                            ? WriteKind::kAllPlanes
                                                        : WriteKind::kPlanes;
    return kinds;
  }();
  unsigned mapMask_ = 0x0F;
  std::size_t onePlane_ = 0;
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 0x19> crtc_{};
  std::array<Rgb6, 256> dac_{};
  std::uint8_t seqIndex_ = 0;
  std::uint8_t crtcIndex_ = 0;
  std::uint8_t dacWriteIndex_ = 0;
  std::uint8_t dacReadIndex_ = 0;
  std::uint8_t dacWriteComponent_ = 0;
  std::uint8_t dacReadComponent_ = 0;
  std::uint8_t bank_ = 0;
  std::uint8_t mode_ = 0x03;
  bool graphics_ = false;
};

// The palette the BIOS loads with mode 13h.
const std::array<Rgb6, 256>& StandardVgaPalette();

}  // namespace platform
