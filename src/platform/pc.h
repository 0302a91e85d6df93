// The PC as the game's own code sees it: port I/O, real-mode memory, software
// interrupts, DOS's files, the console and the end of the program, in the
// style of the DOS compilers of the time. Every call goes to the machine
// attached here; the machine itself is for hosts and tests
// (platform/attached_machine.h), not for the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos_files.h"
#include "registers.h"

namespace platform {
class Machine;
}

namespace pc {

using platform::Registers;

// The segment of the VGA's CPU window.
inline constexpr std::uint16_t kVideoSegment = 0xA000;

// The machine the calls below go to (a host attaches it; nullptr detaches).
void Attach(platform::Machine* machine);

void OutByte(std::uint16_t port, std::uint8_t v);
void OutWord(std::uint16_t port, std::uint16_t v);
std::uint8_t InByte(std::uint16_t port);
// A polling loop in one call: InByte(port) until a read shows none of
// `mask`'s bits, or `limit` reads; the reads made. The same as those InByte calls.
std::uint32_t ReadsWhileSet(std::uint16_t port, std::uint8_t mask, std::uint32_t limit);

std::uint8_t PeekByte(std::uint16_t seg, std::uint16_t off);
std::uint16_t PeekWord(std::uint16_t seg, std::uint16_t off);
void PokeByte(std::uint16_t seg, std::uint16_t off, std::uint8_t v);
void PokeWord(std::uint16_t seg, std::uint16_t off, std::uint16_t v);
// OutWord(port, word), then PokeByte(A000h, off, v): a register set for the
// byte after it, as Mode X sets the Map Mask before each pixel.
void OutWordThenPokeVideo(std::uint16_t port, std::uint16_t word, std::uint16_t off,
                          std::uint8_t v);
// A pixel as Mode X draws it: the word that sets the Map Mask to its plane
// and its byte at A000:offset. PokeVideoPoints is OutWordThenPokeVideo for
// each of n of them in turn, the port being the Sequencer's (3C4h).
struct VideoPoint {
  std::uint16_t mapMaskWord;
  std::uint16_t offset;
  std::uint8_t value;
};
void PokeVideoPoints(const VideoPoint* points, std::size_t n);

// A run of bytes, or of one word, into video memory at A000:off on (a block
// move or fill): the same as that many PokeByte or PokeWord calls.
void PokeVideoBytes(std::uint16_t off, const std::uint8_t* bytes, std::size_t n);
void FillVideoWords(std::uint16_t off, std::uint16_t v, std::size_t n);
// `rows` runs of `width` bytes, `stride` apart, from `bytes` one after the other.
void PokeVideoRect(std::uint16_t off, const std::uint8_t* bytes, std::size_t width,
                   std::size_t rows, std::uint16_t stride);
// A Mode X picture plane by plane: for each plane p, the Map Mask set to it
// alone (OutWord to the Sequencer) and then such a rectangle from
// planes + p * planeBytes. The same as those four OutWord and PokeVideoRect.
void PokeVideoPlanes(std::uint16_t off, const std::uint8_t* planes, std::size_t planeBytes,
                     std::size_t width, std::size_t rows, std::uint16_t stride);
// The same for a picture given as its pixels, 4 * width bytes a row (pixel
// x of a row is plane x mod 4 at address x div 4): PokeVideoPlanes of its planes.
void PokeVideoPixels(std::uint16_t off, const std::uint8_t* pixels, std::size_t width,
                     std::size_t rows, std::uint16_t stride);

void Intr(std::uint8_t number, Registers& r);
void DisableInterrupts();
void EnableInterrupts();

// Console output: bytes in code page 437, lines ending in CR LF.
void ConsoleWrite(std::string_view cp437);
// The full path of the running program, as DOS hands it to the program.
const std::string& ProgramPath();
// One line of the game's trace: the fields after "t".
void Trace(std::string_view fields);
// DOS file handle functions.
platform::DosFiles& Files();
// Ends the program with an exit code.
[[noreturn]] void Halt(int code);

}  // namespace pc
