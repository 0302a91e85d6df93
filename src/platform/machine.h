// The miniature emulated PC: the registers, memory and services the game
// touches, on a deterministic virtual clock. Time advances only through what
// the program does (port accesses, BIOS data reads, driver calls, waits); a
// loop that polls without anything changing skips ahead to the next moment
// an answer can change.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bios_data.h"
#include "clock.h"
#include "dos_files.h"
#include "game_port.h"
#include "input.h"
#include "mouse_driver.h"
#include "pc.h"
#include "registers.h"
#include "speaker.h"
#include "vga.h"

namespace platform {

class Host;

struct MachineConfig {
  MouseDriverKind mouse = MouseDriverKind::kComplete;
  bool joystick = true;     // joystick A plugged into the game port
  std::string programPath;  // the program's own full path, as DOS hands it over
  Nanos maxTime = 0;        // stop at this virtual time (0: never)
  // The program is ended from outside at this virtual time, with this exit
  // code, as the run a replay repeats was (its window closed); 0: never.
  Nanos endAt = 0;
  int endCode = 0;
};

// Thrown to end the program with an exit code; whoever runs the program catches it.
struct ProgramEnd {
  int code;
};

// Thrown when the virtual clock reaches MachineConfig::maxTime.
struct TimeLimitReached {
  Nanos time;
};

struct PortAccess {
  Nanos time;
  std::uint16_t port;
  std::uint16_t value;
  bool write;
  bool word;
  bool operator==(const PortAccess&) const = default;
};

class Machine {
 public:
  static constexpr Nanos kForever = INT64_MAX;

  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  // Switched off and on again with `config`: in every respect a new machine,
  // but in the video memory already allocated (for the many short runs of a
  // fuzzer, where mapping 1 MiB afresh each time costs more than the run).
  void Restart(MachineConfig config) noexcept;

  void SetHost(Host* host) { host_ = host; }
  const MachineConfig& config() const { return config_; }

  // Clock.
  Nanos Now() const { return now_; }
  void Spend(Nanos cost) {
    now_ += cost;
    if (now_ >= deadline_) PassDeadlines();
  }
  void AdvanceTo(Nanos t);
  std::uint32_t Ticks() {  // the BIOS tick count now
    if (now_ >= nextTick_) NextTick();
    return ticks_;
  }
  bool InRetrace() const { return frame_ >= 0 && now_ < retraceEnd_; }
  std::int64_t RetraceCount() const { return frame_ + 1; }

  // Ports.
  void Out8(std::uint16_t port, std::uint8_t value);
  // Low byte to port, high byte to port + 1. Inline: Mode X drawing sets the
  // Map Mask before every pixel.
  void Out16(std::uint16_t port, std::uint16_t value) {
    LogPort(port, value, true, true);
    NoteActivity();
    if (port == 0x3C4) {
      vga_.WriteSequencer(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8));
    } else {
      PortWrite(port, static_cast<std::uint8_t>(value));
      PortWrite(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
    Spend(kPortAccessCost);
  }
  std::uint8_t In8(std::uint16_t port);
  // In8 of `port` until a read shows none of `mask`'s bits, or `limit` reads:
  // the reads made, at the times, with the effects and the log of that many
  // In8 calls. The game port's running one-shot is read in runs.
  std::uint32_t ReadsWhileSet(std::uint16_t port, std::uint8_t mask, std::uint32_t limit);

  // Real-mode memory: 0000h (vectors), 0040h (BIOS data), A000h (video window).
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset);
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) {
    if (segment != 0x0040) return Read16Outside(segment, offset);
    // Inline: the game's frame pacing polls the tick count here.
    std::uint32_t ticks = Ticks();
    std::uint16_t v = static_cast<std::uint16_t>(
        bios_.Read(offset, ticks) | bios_.Read(static_cast<std::uint16_t>(offset + 1), ticks) << 8);
    std::uint8_t o = static_cast<std::uint8_t>(offset);
    Spend(kBiosDataReadCost);
    NotePoll(static_cast<std::uint16_t>(kPollBios + o), v);
    return v;
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    NoteActivity();
    if (segment == 0xA000) {
      vga_.WriteCpu(offset, value);
      Spend(kVideoByteCost);
    } else if (segment == 0x0040) {
      bios_.Write(offset, value);
    }
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    if (segment == 0xA000 && offset != 0xFFFF) {
      NoteActivity();
      vga_.WriteCpu16(offset, value);
      Spend(kVideoWordCost);
      return;
    }
    Write8(segment, offset, static_cast<std::uint8_t>(value));
    Write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
  }

  // Runs into video memory at A000:offset on: the same bytes at the same
  // virtual times as that many Write8 (or Write16) calls, a retrace that
  // falls inside the run included, in one call.
  void WriteVideoBytes(std::uint16_t offset, const std::uint8_t* bytes, std::size_t n);
  void FillVideoWords(std::uint16_t offset, std::uint16_t value, std::size_t n);
  // `rows` such runs of `width` bytes, `stride` apart (as Vga::WriteCpuRect).
  void WriteVideoRect(std::uint16_t offset, const std::uint8_t* bytes, std::size_t width,
                      std::size_t rows, std::uint16_t stride);
  // For each of the four planes: Out16 of its Map Mask to the Sequencer, then
  // such a rectangle from planes + p * planeBytes.
  void WriteVideoPlanes(std::uint16_t offset, const std::uint8_t* planes, std::size_t planeBytes,
                        std::size_t width, std::size_t rows, std::uint16_t stride);
  // For each point in turn: Out16 of its Map Mask word to the Sequencer, then
  // Write8 of its byte at A000:offset.
  void WriteVideoPoints(const pc::VideoPoint* points, std::size_t n);
  // The same picture given as its pixels, 4 * width a row: WriteVideoPlanes
  // of its four planes (pixel x of a row in plane x mod 4).
  void WriteVideoPixels(std::uint16_t offset, const std::uint8_t* pixels, std::size_t width,
                        std::size_t rows, std::uint16_t stride);

  // Software interrupts: 10h video, 15h wait, 33h mouse.
  void Interrupt(std::uint8_t number, Registers& r);
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts() { interruptsEnabled_ = true; }
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // Input from outside, taking effect at its time (kept in time order).
  void QueueInput(const InputEvent& event);
  // Input in time order that `next` gives one by one (false at its end),
  // taken as its time comes, as if it had all been queued now: a script of
  // millions of events is held once, by the script. `next` outlives its use.
  void QueueInputFrom(std::function<bool(InputEvent&)> next);
  std::size_t PendingInput() const { return input_.size() + (coming_ ? 1 : 0); }
  // Someone at the controls goes on from here (a replay taken over): the
  // input not yet taken and the times the run was to stop at are dropped.
  void HandOverControls();
  Nanos NextInputTime() const {
    const Nanos queued = input_.empty() ? kForever : input_.front().time();
    return coming_ ? std::min(queued, coming_->time) : queued;
  }

  // The program's surroundings.
  const std::string& ProgramPath() const { return config_.programPath; }
  void ConsoleWrite(std::string_view cp437);
  const std::string& ConsoleOutput() const { return console_; }  // everything written so far
  void Trace(std::string_view fields);  // `"event":...` fields of one trace line
  const std::vector<std::string>& TraceLines() const { return trace_; }  // when no host takes them
  [[noreturn]] void Halt(int code);
  // The program was ended from outside (RequestQuit, or at MachineConfig's
  // endAt), not by itself.
  bool endedFromOutside() const { return endedFromOutside_; }
  void RequestQuit() {
    quitRequested_ = true;
    endedFromOutside_ = true;
    deadline_ = now_;  // seen by the next thing the program does
  }

  // Every input event as the PC received it, at its time (for recording a
  // game): those received since the last take, which hands them over.
  void RecordInput(bool on) { recordInput_ = on; }
  const std::vector<InputEvent>& recordedInput() const { return recordedInput_; }
  std::vector<InputEvent> TakeRecordedInput() { return std::exchange(recordedInput_, {}); }

  // Devices, for hosts and tests.
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  BiosData& bios() { return bios_; }
  const BiosData& bios() const { return bios_; }
  Speaker& speaker() { return speaker_; }
  const Speaker& speaker() const { return speaker_; }
  MouseDriver& mouse() { return mouse_; }
  const MouseDriver& mouse() const { return mouse_; }
  GamePort& gamePort() { return gamePort_; }
  const GamePort& gamePort() const { return gamePort_; }
  DosFiles& files() { return files_; }
  const DosFiles& files() const { return files_; }

  // The picture as the monitor shows it now (start address latched at the last retrace).
  std::uint16_t LatchedStartAddress() const { return latchedStart_; }
  Nanos NextRetraceTime() const { return nextRetrace_; }
  void RenderPicture(Picture& rgb) const { vga_.RenderPicture(latchedStart_, rgb); }

  // Port traffic, recorded for tests.
  void RecordPorts(bool on) { recordPorts_ = on; }
  std::vector<PortAccess>& portLog() { return portLog_; }

  std::uint64_t skips() const { return skips_; }

 private:
  enum PollSlot : std::uint16_t { kPollRetrace = 0, kPollGamePort, kPollMouse, kPollBios };
  static constexpr int kSkipStreak = 16;  // unchanged polls in a row before time skips ahead

  Machine(MachineConfig config, Vga&& vga);
  void PassDeadlines();
  void NextTick();  // the tick count brought up to now
  // Of n transfers costing `cost` each, how many end before or at the next deadline.
  std::size_t TransfersToDeadline(Nanos cost, std::size_t n) const {
    const Nanos left = deadline_ - now_;
    if (static_cast<Nanos>(n) * cost < left) return n;  // the usual case: no division
    if (left <= cost) return 1;
    return std::min(n, static_cast<std::size_t>((left + cost - 1) / cost));
  }
  void UpdateDeadline();
  void ApplyInput(const InputEvent& e);
  // Something changed: the streak of unchanged polls starts again.
  void NoteActivity() { streak_ = 0; }
  void NotePoll(std::uint16_t slot, std::uint64_t value) {
    bool same = pollSeen_[slot] && pollValue_[slot] == value;
    pollSeen_[slot] = true;
    pollValue_[slot] = value;
    if (!same || !interruptsEnabled_) {
      NoteActivity();
      return;
    }
    if (++streak_ >= kSkipStreak) SkipAhead();
  }
  // Read16 of any segment but the BIOS data's.
  std::uint16_t Read16Outside(std::uint16_t segment, std::uint16_t offset);
  void SkipAhead();
  void LogPort(std::uint16_t port, std::uint16_t value, bool write, bool word) {
    if (recordPorts_) portLog_.push_back({now_, port, value, write, word});
  }
  void PortWrite(std::uint16_t port, std::uint8_t value);
  void VideoInterrupt(Registers& r);
  void WaitInterrupt(Registers& r);
  void MouseInterrupt(Registers& r);

  MachineConfig config_;
  Host* host_ = nullptr;
  Vga vga_;
  BiosData bios_;
  Speaker speaker_;
  MouseDriver mouse_;
  GamePort gamePort_;
  DosFiles files_;

  Nanos now_ = 0;
  Nanos deadline_ = 0;       // earliest of the next retrace, input and time limit
  std::int64_t frame_ = -1;  // the last retrace begun
  Nanos nextRetrace_ = 0;
  Nanos retraceEnd_ = 0;
  std::uint32_t ticks_ = 0;
  Nanos nextTick_ = 0;
  std::uint16_t latchedStart_ = 0;
  bool interruptsEnabled_ = true;
  bool quitRequested_ = false;
  bool endedFromOutside_ = false;

  std::deque<PackedInput> input_;
  // QueueInputFrom's input: the next of its events, drawn into input_ by its time.
  std::function<bool(InputEvent&)> source_;
  std::optional<InputEvent> coming_;
  // The source's events up to `time` into input_ (`asQueued`: each as
  // QueueInput takes it, one due now taking effect at once).
  void DrawInputUpTo(Nanos time, bool asQueued = false);
  // WriteVideoPixels when a deadline falls inside or the ports are logged.
  void WriteVideoPixelsOneByOne(std::uint16_t offset, const std::uint8_t* pixels, std::size_t width,
                                std::size_t rows, std::uint16_t stride);
  void QueueOne(const InputEvent& event);
  void Enqueue(const InputEvent& event);

  // Poll tracking for the skip-ahead.
  std::array<std::uint64_t, kPollBios + 256> pollValue_{};
  std::array<bool, kPollBios + 256> pollSeen_{};
  int streak_ = 0;
  std::uint64_t skips_ = 0;

  std::string console_;
  std::vector<std::string> trace_;
  bool recordPorts_ = false;
  bool recordInput_ = false;
  std::vector<InputEvent> recordedInput_;
  std::vector<PortAccess> portLog_;
};

}  // namespace platform
