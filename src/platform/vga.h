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
    ++changes_;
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
      case WriteKind::kChain4:  // plane linear mod 4 at linear div 4: in memory, at linear
        if (mapMask_ >> (linear & 3) & 1) memory_[linear & (kMemorySize - 1)] = v;
        return;
      case WriteKind::kAllPlanes:
      case WriteKind::kPlanes: {
        VideoByte* a = AddressAt(linear);
        for (unsigned p = 0; p < 4; ++p)
          if (mapMask_ >> p & 1) a[p] = v;
        return;
      }
    }
  }
  // n bytes at A000:offset on (the offset wrapping as the CPU's would).
  void WriteCpuRun(std::uint16_t offset, const std::uint8_t* bytes, std::size_t n) {
    ++changes_;
    if (offset + n > 0x10000 ||
        (writeKind_ != WriteKind::kOnePlane && writeKind_ != WriteKind::kAllPlanes)) {
      for (std::size_t i = 0; i < n; ++i)
        WriteCpu(static_cast<std::uint16_t>(offset + i), bytes[i]);
      return;
    }
    if (writeKind_ == WriteKind::kAllPlanes) {  // each byte in the four planes of its address
      VideoByte* to = AddressAt(writeBase_ + offset);
      for (std::size_t i = 0; i < n; ++i) std::memset(to + 4 * i, bytes[i], 4);
      return;
    }
    // Within one 64 KiB bank, so within one plane, every fourth byte.
    CopyToPlane(OnePlaneAt(offset), bytes, n);
  }
  // `rows` runs of `width` bytes each, `stride` bytes apart at A000:offset on,
  // their bytes one after the other at `bytes`: a sprite or tile, row by row.
  void WriteCpuRect(std::uint16_t offset, const std::uint8_t* bytes, std::size_t width,
                    std::size_t rows, std::uint16_t stride) {
    ++changes_;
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
    ++changes_;
    if (planar_ && WithinBank(offset, width, rows, stride)) {
      // Nothing sees the Map Mask between the planes: it ends on the last.
      VideoByte* to = AddressAt(writeBase_ + offset);
      for (std::size_t r = 0; r < rows; ++r, to += 4 * stride, planes += width) {
        for (std::size_t g = 0; g < width; ++g) {
          for (std::size_t p = 0; p < 4; ++p) to[4 * g + p] = VideoByte{planes[p * planeBytes + g]};
        }
      }
      WriteSequencer(kSeqMapMask, 0x08);
      return;
    }
    for (unsigned p = 0; p < 4; ++p) {
      WriteSequencer(kSeqMapMask, static_cast<std::uint8_t>(1u << p));
      WriteCpuRect(offset, planes + p * planeBytes, width, rows, stride);
    }
  }
  // The same picture given as its pixels, 4 * width a row (pixel x of a row
  // is plane x mod 4 at address x div 4): WritePlanesRect of its planes. In
  // memory the four planes of an address lie side by side, so a row of
  // pixels is one copy.
  void WritePixelsRect(std::uint16_t offset, const std::uint8_t* pixels, std::size_t width,
                       std::size_t rows, std::uint16_t stride) {
    ++changes_;
    if (planar_ && WithinBank(offset, width, rows, stride)) {
      VideoByte* to = AddressAt(writeBase_ + offset);
      if (width == 5) {  // a tile's row: 20 pixels, a 16-byte move and a 4-byte one
        for (std::size_t r = 0; r < rows; ++r, to += 4 * stride, pixels += 20) {
          std::uint8_t row[20];  // both loaded before either store
          std::memcpy(row, pixels, 20);
          std::memcpy(to, row, 20);
        }
      } else {
        for (std::size_t r = 0; r < rows; ++r, to += 4 * stride, pixels += 4 * width)
          std::memcpy(to, pixels, 4 * width);
      }
      WriteSequencer(kSeqMapMask, 0x08);
      return;
    }
    for (unsigned p = 0; p < 4; ++p) {
      WriteSequencer(kSeqMapMask, static_cast<std::uint8_t>(1u << p));
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t g = 0; g < width; ++g) {
          WriteCpu(static_cast<std::uint16_t>(offset + r * stride + g),
                   pixels[r * 4 * width + 4 * g + p]);
        }
      }
    }
  }
  // A word at A000:offset (offset < FFFFh): the low byte at offset, the high at offset + 1.
  void WriteCpu16(std::uint16_t offset, std::uint16_t value) {
    ++changes_;
    const auto low = static_cast<std::uint8_t>(value), high = static_cast<std::uint8_t>(value >> 8);
    if (writeKind_ == WriteKind::kAllPlanes) {
      // Both addresses lie in one bank: their planes are eight bytes side by side.
      VideoByte* a = AddressAt(writeBase_ + offset);
      std::memset(a, low, 4);
      std::memset(a + 4, high, 4);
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
    return static_cast<std::uint8_t>(memory_[4 * (address % kPlaneSize) + (p & 3)]);
  }
  void setPlane(int p, std::size_t address, std::uint8_t v) {
    ++changes_;
    memory_[4 * (address % kPlaneSize) + (p & 3)] = VideoByte{v};
  }
  const Rgb6& dac(int index) const { return dac_[static_cast<std::size_t>(index) & 0xFF]; }
  // Counts every write to video memory, a mode set and every DAC write: the
  // picture with a start address cannot differ while it stays the same.
  std::uint64_t changes() const { return changes_; }
  // This card's own number in the process (powered on afresh: a new one), so
  // that a change count is never taken for another card's.
  std::uint64_t card() const { return card_; }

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

  // The four planes of an address side by side: plane p's byte at address a
  // is memory_[4 * a + p]. A row of the picture is a row of memory, a tile's
  // row of 20 pixels one copy, and chain-4's linear address its own index.
  // Not a character type, so that the compiler knows a write to video memory
  // changes none of the card's registers or anything else of the machine's.
  enum class VideoByte : std::uint8_t {};
  explicit Vga(std::vector<VideoByte>&& memory);  // powered on in the memory given
  // Plane 0's byte of an unchained linear address; the other planes follow it.
  VideoByte* AddressAt(std::size_t linear) { return &memory_[4 * (linear & (kPlaneSize - 1))]; }
  // Where A000:offset lands in the one plane the Map Mask enables.
  VideoByte* OnePlaneAt(std::uint16_t offset) { return AddressAt(writeBase_ + offset) + onePlane_; }
  // Whether a rectangle from A000:offset on stays below the end of the bank.
  static bool WithinBank(std::uint16_t offset, std::size_t width, std::size_t rows,
                         std::uint16_t stride) {
    return rows == 0 || offset + (rows - 1) * stride + width <= 0x10000;
  }
  // Rows of a rectangle into one plane (`to` in it), every fourth byte.
  static void CopyRect(VideoByte* to, const std::uint8_t* bytes, std::size_t width,
                       std::size_t rows, std::uint16_t stride) {
    for (std::size_t r = 0; r < rows; ++r, to += 4 * stride, bytes += width)
      CopyToPlane(to, bytes, width);
  }
  static void CopyToPlane(VideoByte* to, const std::uint8_t* from, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[4 * i] = VideoByte{from[i]};
  }
  std::vector<VideoByte> memory_;
  std::uint64_t changes_ = 0;
  std::uint64_t card_ = 0;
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
