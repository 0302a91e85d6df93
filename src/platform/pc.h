// The PC as the game's own code sees it: port I/O, real-mode memory, software
// interrupts, the console and the end of the program, in the style of the
// DOS compilers of the time. Every call goes to the machine attached here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine.h"

namespace pc {

using platform::Registers;

// The segment of the VGA's CPU window.
inline constexpr std::uint16_t kVideoSegment = 0xA000;

void Attach(platform::Machine* machine);
[[noreturn]] void NoMachineAttached();

inline platform::Machine* attached = nullptr;
inline platform::Machine& Machine() {
  if (!attached) NoMachineAttached();
  return *attached;
}

inline void OutByte(std::uint16_t port, std::uint8_t v) {
  Machine().Out8(port, v);
}
inline void OutWord(std::uint16_t port, std::uint16_t v) {
  Machine().Out16(port, v);
}
inline std::uint8_t InByte(std::uint16_t port) {
  return Machine().In8(port);
}

inline std::uint8_t PeekByte(std::uint16_t seg, std::uint16_t off) {
  return Machine().Read8(seg, off);
}
inline std::uint16_t PeekWord(std::uint16_t seg, std::uint16_t off) {
  return Machine().Read16(seg, off);
}
inline void PokeByte(std::uint16_t seg, std::uint16_t off, std::uint8_t v) {
  Machine().Write8(seg, off, v);
}
inline void PokeWord(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
  Machine().Write16(seg, off, v);
}

// A run of bytes, or of one word, into video memory at A000:off on (a block
// move or fill): the same as that many PokeByte or PokeWord calls.
inline void PokeVideoBytes(std::uint16_t off, const std::uint8_t* bytes, std::size_t n) {
  Machine().WriteVideoBytes(off, bytes, n);
}
// `rows` runs of `width` bytes, `stride` apart, from `bytes` one after the other.
inline void PokeVideoRect(std::uint16_t off, const std::uint8_t* bytes, std::size_t width,
                          std::size_t rows, std::uint16_t stride) {
  Machine().WriteVideoRect(off, bytes, width, rows, stride);
}
inline void FillVideoWords(std::uint16_t off, std::uint16_t v, std::size_t n) {
  Machine().FillVideoWords(off, v, n);
}

inline void Intr(std::uint8_t number, Registers& r) {
  Machine().Interrupt(number, r);
}
inline void DisableInterrupts() {
  Machine().DisableInterrupts();
}
inline void EnableInterrupts() {
  Machine().EnableInterrupts();
}

// Console output: bytes in code page 437, lines ending in CR LF.
inline void ConsoleWrite(std::string_view cp437) {
  Machine().ConsoleWrite(cp437);
}
// The full path of the running program, as DOS hands it to the program.
inline const std::string& ProgramPath() {
  return Machine().ProgramPath();
}
// One line of the game's trace: the fields after "t".
inline void Trace(std::string_view fields) {
  Machine().Trace(fields);
}
// DOS file handle functions.
inline platform::DosFiles& Files() {
  return Machine().files();
}
// Ends the program with an exit code.
[[noreturn]] inline void Halt(int code) {
  Machine().Halt(code);
}

}  // namespace pc
