/*
 * Forwards the game's PC-style calls to the one machine held in a file-level pointer. A host sets
 * it with Attach before any other call here. Each call looks it up afresh through M, so a machine
 * attached later takes over from the next call on; with none attached, the process prints a
 * message and aborts.
 */
#include "pc.h"

#include <cstdio>
#include <cstdlib>

#include "attached_machine.h"
#include "machine.h"

namespace pc {

namespace {

// Not owned: a machine must be detached or replaced here before it is destroyed if calls may still
// follow.
platform::Machine* attached = nullptr;

[[noreturn]] void NoMachineAttached() {
  std::fputs("rotorflug: no machine attached\n", stderr);
  std::abort();
}

platform::Machine& M() {
  if (!attached) NoMachineAttached();
  return *attached;
}

}  // namespace

void Attach(platform::Machine* machine) {
  attached = machine;
}

platform::Machine& AttachedMachine() {
  return M();
}

void OutByte(std::uint16_t port, std::uint8_t v) {
  M().Out8(port, v);
}
void OutWord(std::uint16_t port, std::uint16_t v) {
  M().Out16(port, v);
}
std::uint8_t InByte(std::uint16_t port) {
  return M().In8(port);
}
std::uint32_t ReadsWhileSet(std::uint16_t port, std::uint8_t mask, std::uint32_t limit) {
  return M().ReadsWhileSet(port, mask, limit);
}

std::uint8_t PeekByte(std::uint16_t seg, std::uint16_t off) {
  return M().Read8(seg, off);
}
// At segment 0040h this costs virtual time and counts as a poll: with interrupts enabled, 16
// unchanged polls in a row make the clock skip ahead.
std::uint16_t PeekWord(std::uint16_t seg, std::uint16_t off) {
  return M().Read16(seg, off);
}
void PokeByte(std::uint16_t seg, std::uint16_t off, std::uint8_t v) {
  M().Write8(seg, off, v);
}
// A word at A000:FFFF is split, its high byte wrapping to offset 0.
void PokeWord(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
  M().Write16(seg, off, v);
}

void OutWordThenPokeVideo(std::uint16_t port, std::uint16_t word, std::uint16_t off,
                          std::uint8_t v) {
  platform::Machine& m = M();
  // The word goes first, since the Map Mask must be set when the byte lands: 0402h puts 4 in
  // Sequencer register 2, selecting plane 2 alone.
  m.Out16(port, word);
  m.Write8(kVideoSegment, off, v);
}

void PokeVideoPoints(const VideoPoint* points, std::size_t n) {
  M().WriteVideoPoints(points, n);
}

void PokeVideoBytes(std::uint16_t off, const std::uint8_t* bytes, std::size_t n) {
  M().WriteVideoBytes(off, bytes, n);
}
void FillVideoWords(std::uint16_t off, std::uint16_t v, std::size_t n) {
  M().FillVideoWords(off, v, n);
}
void PokeVideoRect(std::uint16_t off, const std::uint8_t* bytes, std::size_t width,
                   std::size_t rows, std::uint16_t stride) {
  M().WriteVideoRect(off, bytes, width, rows, stride);
}

void PokeVideoPlanes(std::uint16_t off, const std::uint8_t* planes, std::size_t planeBytes,
                     std::size_t width, std::size_t rows, std::uint16_t stride) {
  M().WriteVideoPlanes(off, planes, planeBytes, width, rows, stride);
}
void PokeVideoPixels(std::uint16_t off, const std::uint8_t* pixels, std::size_t width,
                     std::size_t rows, std::uint16_t stride) {
  M().WriteVideoPixels(off, pixels, width, rows, stride);
}

void Intr(std::uint8_t number, Registers& r) {
  M().Interrupt(number, r);
}
// Until they are enabled again, unchanged polls do not add up to a skip ahead.
void DisableInterrupts() {
  M().DisableInterrupts();
}
void EnableInterrupts() {
  M().EnableInterrupts();
}

void ConsoleWrite(std::string_view cp437) {
  M().ConsoleWrite(cp437);
}
const std::string& ProgramPath() {
  return M().ProgramPath();
}
void Trace(std::string_view fields) {
  M().Trace(fields);
}
platform::DosFiles& Files() {
  return M().files();
}
void Halt(int code) {
  M().Halt(code);
}

}  // namespace pc
