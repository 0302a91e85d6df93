#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "host.h"

namespace platform {

namespace {

// Where the INT 33h vector points for each kind of driver.
constexpr std::uint16_t kIretOffset = 0xFF53, kIretSegment = 0xF000;  // the BIOS's dummy IRET
constexpr std::uint16_t kDriverOffset = 0x0010, kDriverSegment = 0x0D41;

}  // namespace

Machine::Machine(MachineConfig config) : Machine(std::move(config), Vga{}) {}

Machine::Machine(MachineConfig config, Vga&& vga)
    : config_(std::move(config)),
      vga_(std::move(vga)),
      mouse_(config_.mouse),
      gamePort_(config_.joystick) {
  frame_ = -1;
  nextRetrace_ = RetraceStart(0);
  retraceEnd_ = 0;
  ticks_ = 0;
  nextTick_ = TickStart(1);
  UpdateDeadline();
  // A wait outside the PC (another copy's lock) keeps the host going, and
  // ends when the host asks the program to quit.
  files_.SetWaitHook([this] {
    if (host_) host_->WhileBlocked(*this);
    if (quitRequested_) throw ProgramEnd{0};
  });
  files_.SetLockHook([this](const std::string& path, bool held) {
    if (host_) host_->OnLock(*this, path, held);
  });
}

Machine::~Machine() = default;

// Rebuilds the object in its own storage, so its address stays the same. The Vga is moved out
// first because the destructor ends the members. An exception after that would leave no live
// object behind; noexcept ends the process instead.
void Machine::Restart(MachineConfig config) noexcept {
  Vga vga = std::move(vga_);
  vga.PowerOn();
  // A new machine in this one's place: nothing of the old one's state can
  // survive by being forgotten here.
  this->~Machine();
  ::new (static_cast<void*>(this)) Machine(std::move(config), std::move(vga));
}

void Machine::UpdateDeadline() {
  deadline_ = std::min(nextRetrace_, NextInputTime());
  if (config_.maxTime > 0) deadline_ = std::min(deadline_, config_.maxTime);
  if (config_.endAt > 0) deadline_ = std::min(deadline_, config_.endAt);
}

void Machine::PassDeadlines() {
  // Retraces begun up to now, in order: each latches the start address and is shown.
  while (nextRetrace_ <= now_) {
    Nanos t = now_;
    now_ = nextRetrace_;
    ++frame_;
    latchedStart_ = vga_.startAddress();
    retraceEnd_ = RetraceEnd(frame_);
    nextRetrace_ = RetraceStart(frame_ + 1);
    if (host_) host_->OnRetrace(*this, now_);
    now_ = t;
  }
  DrawInputUpTo(now_);
  bool applied = false;
  while (!input_.empty() && input_.front().time() <= now_) {
    InputEvent e = input_.front().Unpack();
    input_.pop_front();
    ApplyInput(e);
    applied = true;
  }
  if (applied) NoteActivity();
  UpdateDeadline();
  if (quitRequested_) throw ProgramEnd{0};
  if (config_.endAt > 0 && now_ >= config_.endAt) {
    endedFromOutside_ = true;
    throw ProgramEnd{config_.endCode};
  }
  if (config_.maxTime > 0 && now_ >= config_.maxTime) throw TimeLimitReached{now_};
}

void Machine::AdvanceTo(Nanos t) {
  if (t <= now_) return;
  // Step from deadline to deadline so that every retrace is shown at its own time.
  while (now_ < t) {
    // From power-on to 30 ms, with no input and no limit, the stops are 13.09 ms, 27.36 ms and 30
    // ms.
    now_ = std::min(t, deadline_);
    if (now_ >= deadline_) PassDeadlines();
  }
}

void Machine::NextTick() {
  std::int64_t n = TicksAt(now_);
  ticks_ = static_cast<std::uint32_t>(n);
  nextTick_ = TickStart(n + 1);
}

void Machine::QueueInputFrom(std::function<bool(InputEvent&)> next) {
  DrawInputUpTo(kForever - 1);  // what an earlier source still had is queued
  source_ = std::move(next);
  coming_.reset();
  DrawInputUpTo(now_, true);
  UpdateDeadline();
}

void Machine::HandOverControls() {
  source_ = nullptr;
  coming_.reset();
  input_.clear();
  config_.maxTime = 0;
  config_.endAt = 0;
  UpdateDeadline();
}

void Machine::DrawInputUpTo(Nanos time, bool asQueued) {
  for (;;) {
    if (!coming_ && source_) {
      InputEvent e;
      if (source_(e)) {
        coming_ = e;
      } else {
        source_ = nullptr;
      }
    }
    if (!coming_ || coming_->time > time) return;
    const InputEvent e = *coming_;
    coming_.reset();
    if (asQueued) {
      QueueOne(e);
    } else {
      Enqueue(e);
    }
  }
}

void Machine::QueueInput(const InputEvent& event) {
  // A source's events at or before this one's time came first, as though all
  // had been queued when it was given.
  DrawInputUpTo(event.time);
  QueueOne(event);
}

void Machine::QueueOne(const InputEvent& event) {
  if (event.time <= now_ && (input_.empty() || input_.front().time() > now_)) {
    // Picked up now (a real-time host, the autopilot): it takes effect at once.
    InputEvent e = event;
    e.time = now_;
    ApplyInput(e);
    NoteActivity();
    return;
  }
  Enqueue(event);
  UpdateDeadline();
}

void Machine::Enqueue(const InputEvent& event) {
  // A script's events come in time order: each goes to the end at once.
  if (input_.empty() || input_.back().time() <= event.time) {
    input_.emplace_back(event);
  } else {
    auto it = std::upper_bound(input_.begin(), input_.end(), event.time,
                               [](Nanos t, const PackedInput& e) { return t < e.time(); });
    input_.insert(it, PackedInput(event));
  }
}

void Machine::ApplyInput(const InputEvent& e) {
  // Recorded when applied, not when queued; a key is recorded even if the full buffer then drops
  // it.
  if (recordInput_) recordedInput_.push_back(e);
  switch (e.kind) {
    case InputKind::kKey:
      bios_.PushKey(e.character, e.scan);
      break;
    case InputKind::kMouseMove:
      mouse_.Move(e.dx, e.dy);
      break;
    case InputKind::kMouseButton:
      mouse_.SetButton(e.button, e.down);
      break;
    case InputKind::kJoyAxis:
      gamePort_.SetAxis(e.axis);
      break;
    case InputKind::kJoyButton:
      gamePort_.SetButton(e.button, e.down);
      break;
  }
}

void Machine::SkipAhead() {
  // Whatever the loop looked at, the next tick and the next retrace edge can
  // change what it reads next (it may read them only now and then).
  Nanos until = std::min(NextInputTime(), TickStart(TicksAt(now_) + 1));
  until = std::min(until, InRetrace() ? retraceEnd_ : nextRetrace_);
  if (config_.maxTime > 0) until = std::min(until, config_.maxTime);
  if (config_.endAt > 0) until = std::min(until, config_.endAt);
  streak_ = 0;
  if (until <= now_) return;
  if (host_) {
    Nanos go = host_->Idle(*this, until);
    until = std::min(until, std::max(go, now_));
  }
  if (until == kForever) {
    // Nothing can ever change: the machine would wait forever.
    until = now_ + kSecond;
  }
  ++skips_;
  AdvanceTo(until);
}

// Only the effect, without log or cost, which lets Out16 send two bytes as one access. The speaker
// is given now_, so this must run before the cost is spent. Ports not listed ignore the write.
void Machine::PortWrite(std::uint16_t port, std::uint8_t v) {
  switch (port) {
    case 0x3C4:
      vga_.WriteSequencerIndex(v);
      break;
    case 0x3C5:
      vga_.WriteSequencerData(v);
      break;
    case 0x3D4:
      vga_.WriteCrtcIndex(v);
      break;
    case 0x3D5:
      vga_.WriteCrtcData(v);
      break;
    case 0x3C7:
      vga_.WriteDacReadIndex(v);
      break;
    case 0x3C8:
      vga_.WriteDacWriteIndex(v);
      break;
    case 0x3C9:
      vga_.WriteDacData(v);
      break;
    case 0x3CD:
      vga_.WriteBank(v);
      break;
    case 0x42:
      speaker_.WriteCounter(now_, v);
      break;
    case 0x43:
      speaker_.WriteMode(now_, v);
      break;
    case 0x61:
      speaker_.WriteControl(now_, v);
      break;
    case 0x201:
      gamePort_.Trigger();
      break;
    default:
      break;
  }
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
  // Logged before the cost is spent, so the entry carries the time the access began.
  LogPort(port, value, true, false);
  NoteActivity();
  PortWrite(port, value);
  Spend(kPortAccessCost);
}

std::uint8_t Machine::In8(std::uint16_t port) {
  std::uint8_t v = 0xFF;
  switch (port) {
    case 0x3DA:
      // bit 3: vertical retrace; bit 0: display disabled (blanking), here the same span
      v = InRetrace() ? 0x09 : 0x00;
      LogPort(port, v, false, false);
      Spend(kPortAccessCost);
      // Comes last because it may skip ahead; the program still gets the value seen before the
      // jump.
      NotePoll(kPollRetrace, v);
      return v;
    case 0x201: {
      // Asked before Read, which uses up a pass: the last pass takes the count from 1 to 0 and
      // must still count as activity.
      bool counting = gamePort_.OneShotRunning();
      v = gamePort_.Read();
      LogPort(port, v, false, false);
      Spend(kPortAccessCost);
      if (counting) {
        NoteActivity();  // every pass of a running one-shot moves it on
      } else {
        NotePoll(kPollGamePort, v);
      }
      return v;
    }
    case 0x61:
      v = speaker_.ReadControl();
      break;
    case 0x3C5:
      v = vga_.ReadSequencerData();
      break;
    case 0x3D5:
      v = vga_.ReadCrtcData();
      break;
    case 0x3C9:
      v = vga_.ReadDacData();
      break;
    case 0x3CD:
      v = vga_.bank();
      break;
    default:
      break;
  }
  LogPort(port, v, false, false);
  Spend(kPortAccessCost);
  return v;
}

std::uint32_t Machine::ReadsWhileSet(std::uint16_t port, std::uint8_t mask, std::uint32_t limit) {
  std::uint32_t reads = 0;
  while (reads < limit) {
    if (port == 0x201 && (mask & GamePort::kAxisXBit) && gamePort_.OneShotRunning()) {
      // Every read up to the one-shot's end shows the axis bit: up to the
      // next deadline in one go, which the last of them reaches as its own would.
      const auto left = std::min<std::uint32_t>(limit - reads, gamePort_.RemainingPasses());
      const std::size_t k = TransfersToDeadline(kPortAccessCost, left);
      const std::uint8_t v = gamePort_.ReadRunning(static_cast<std::int32_t>(k));
      if (recordPorts_) {
        for (std::size_t i = 0; i < k; ++i)
          portLog_.push_back(
              {now_ + static_cast<Nanos>(i) * kPortAccessCost, port, v, false, false});
      }
      NoteActivity();
      reads += static_cast<std::uint32_t>(k);
      Spend(static_cast<Nanos>(k) * kPortAccessCost);
      continue;
    }
    ++reads;
    if ((In8(port) & mask) == 0) break;
  }
  return reads;
}

void Machine::WriteVideoBytes(std::uint16_t offset, const std::uint8_t* bytes, std::size_t n) {
  NoteActivity();
  while (n > 0) {
    const std::size_t k = TransfersToDeadline(kVideoByteCost, n);
    // Each piece is stored before its time is spent, so a retrace at its end shows these bytes but
    // not the later ones.
    vga_.WriteCpuRun(offset, bytes, k);
    offset = static_cast<std::uint16_t>(offset + k);
    bytes += k;
    n -= k;
    Spend(static_cast<Nanos>(k) * kVideoByteCost);
  }
}

void Machine::WriteVideoRect(std::uint16_t offset, const std::uint8_t* bytes, std::size_t width,
                             std::size_t rows, std::uint16_t stride) {
  const Nanos cost = static_cast<Nanos>(width * rows) * kVideoByteCost;
  // Strictly less: a rectangle that ends exactly on the deadline takes the slow way. 16 by 16
  // bytes cost 256 * 182 = 46592 ns.
  if (cost < deadline_ - now_) {  // the usual case: no deadline inside
    NoteActivity();
    vga_.WriteCpuRect(offset, bytes, width, rows, stride);
    Spend(cost);
    return;
  }
  // A deadline falls inside: row by row, each split where it reaches one.
  for (std::size_t r = 0; r < rows; ++r) {
    WriteVideoBytes(offset, bytes, width);
    // The stride runs from row start to row start on the screen, while the source rows lie packed
    // one after another.
    offset = static_cast<std::uint16_t>(offset + stride);
    bytes += width;
  }
}

void Machine::WriteVideoPlanes(std::uint16_t offset, const std::uint8_t* planes,
                               std::size_t planeBytes, std::size_t width, std::size_t rows,
                               std::uint16_t stride) {
  const Nanos rectCost = static_cast<Nanos>(width * rows) * kVideoByteCost;
  const Nanos planeCost = kPortAccessCost + rectCost;
  // The word to the Sequencer that enables plane p alone.
  auto mapMask = [](unsigned p) {
    // The index goes in the low byte and the plane's bit in the high one: p = 2 gives 04h there.
    return static_cast<std::uint16_t>((1u << p) << 8 | Vga::kSeqMapMask);
  };
  if (4 * planeCost >= deadline_ - now_) {  // a deadline falls inside: each write as it comes
    for (unsigned p = 0; p < 4; ++p) {
      Out16(0x3C4, mapMask(p));
      WriteVideoRect(offset, planes + p * planeBytes, width, rows, stride);
    }
    return;
  }
  if (recordPorts_) {  // each Map Mask at the time its Out16 comes
    // With 64 bytes a plane, planeCost is 1000 + 11648 = 12648 ns, so the entries lie 0, 12648,
    // 25296 and 37944 ns after now_.
    for (unsigned p = 0; p < 4; ++p)
      portLog_.push_back({now_ + p * planeCost, 0x3C4, mapMask(p), true, true});
  }
  NoteActivity();
  vga_.WritePlanesRect(offset, planes, planeBytes, width, rows, stride);
  // The clock may be moved directly only because the test above proved that no deadline is
  // reached.
  now_ += 4 * planeCost;
}

void Machine::WriteVideoPoints(const pc::VideoPoint* points, std::size_t n) {
  constexpr Nanos kPointCost = kPortAccessCost + kVideoByteCost;
  if (static_cast<Nanos>(n) * kPointCost >= deadline_ - now_ || recordPorts_) {
    for (std::size_t i = 0; i < n; ++i) {  // a deadline inside: each write as it comes
      Out16(0x3C4, points[i].mapMaskWord);
      Write8(0xA000, points[i].offset, points[i].value);
    }
    return;
  }
  NoteActivity();
  for (std::size_t i = 0; i < n; ++i) {
    const pc::VideoPoint& p = points[i];
    vga_.WriteSequencer(static_cast<std::uint8_t>(p.mapMaskWord),
                        static_cast<std::uint8_t>(p.mapMaskWord >> 8));
    vga_.WriteCpu(p.offset, p.value);
  }
  now_ += static_cast<Nanos>(n) * kPointCost;
}

void Machine::WriteVideoPixels(std::uint16_t offset, const std::uint8_t* pixels, std::size_t width,
                               std::size_t rows, std::uint16_t stride) {
  const Nanos planeCost = kPortAccessCost + static_cast<Nanos>(width * rows) * kVideoByteCost;
  if (4 * planeCost >= deadline_ - now_ || recordPorts_) {
    WriteVideoPixelsOneByOne(offset, pixels, width, rows, stride);
    return;
  }
  NoteActivity();
  vga_.WritePixelsRect(offset, pixels, width, rows, stride);
  now_ += 4 * planeCost;
}

void Machine::WriteVideoPixelsOneByOne(std::uint16_t offset, const std::uint8_t* pixels,
                                       std::size_t width, std::size_t rows, std::uint16_t stride) {
  // Plane by plane, as WriteVideoPlanes takes them: a deadline inside meets
  // each write at its time, and the Map Mask writes are logged at theirs.
  std::vector<std::uint8_t> planes(4 * width * rows);
  for (std::size_t i = 0; i < width * rows; ++i) {
    for (std::size_t p = 0; p < 4; ++p) planes[p * width * rows + i] = pixels[4 * i + p];
  }
  WriteVideoPlanes(offset, planes.data(), width * rows, width, rows, stride);
}

void Machine::FillVideoWords(std::uint16_t offset, std::uint16_t value, std::size_t n) {
  // One word at FFFEh ends exactly at 10000h and still fits; one at FFFFh does not.
  if (static_cast<std::size_t>(offset) + 2 * n > 0x10000) {
    // A word at FFFFh is two byte writes: word by word, as the program would.
    for (std::size_t i = 0; i < n; ++i) {
      Write16(0xA000, static_cast<std::uint16_t>(offset + 2 * i), value);
    }
    return;
  }
  NoteActivity();
  while (n > 0) {
    const std::size_t k = TransfersToDeadline(kVideoWordCost, n);
    vga_.FillCpu16(offset, value, k);
    offset = static_cast<std::uint16_t>(offset + 2 * k);
    n -= k;
    Spend(static_cast<Nanos>(k) * kVideoWordCost);
  }
}

std::uint8_t Machine::Read8(std::uint16_t segment, std::uint16_t offset) {
  switch (segment) {
    case 0x0040: {
      std::uint8_t v = bios_.Read(offset, Ticks());
      std::uint8_t o = static_cast<std::uint8_t>(offset);
      Spend(kBiosDataReadCost);
      // Read16 uses the same slot for the same offset, so byte and word reads that differ in value
      // count as changes.
      NotePoll(static_cast<std::uint16_t>(kPollBios + o), v);
      return v;
    }
    case 0x0000: {
      // A byte is taken out of its aligned word: 00CDh reads the word at 00CCh and gives its high
      // half.
      std::uint16_t w = Read16(segment, static_cast<std::uint16_t>(offset & ~1));
      return static_cast<std::uint8_t>((offset & 1) ? w >> 8 : w);
    }
    case 0xA000:
      Spend(kVideoByteCost);
      return vga_.ReadCpu(offset);
    default:
      return 0;
  }
}

std::uint16_t Machine::Read16Outside(std::uint16_t segment, std::uint16_t offset) {
  if (segment == 0x0000) {
    if (offset == 0x33 * 4 || offset == 0x33 * 4 + 2) {
      bool seg = offset == 0x33 * 4 + 2;
      switch (mouse_.kind()) {
        case MouseDriverKind::kNoVector:
          return 0;
        case MouseDriverKind::kAbsent:
          return seg ? kIretSegment : kIretOffset;
        default:
          return seg ? kDriverSegment : kDriverOffset;
      }
    }
    return 0;
  }
  return static_cast<std::uint16_t>(Read8(segment, offset) |
                                    Read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void Machine::Interrupt(std::uint8_t number, Registers& r) {
  switch (number) {
    case 0x10:
      VideoInterrupt(r);
      break;
    case 0x15:
      WaitInterrupt(r);
      break;
    case 0x33:
      MouseInterrupt(r);
      break;
    default:
      break;
  }
}

void Machine::VideoInterrupt(Registers& r) {
  NoteActivity();
  switch (r.ah()) {
    case 0x00: {
      bool wasGraphics = vga_.graphics();
      // Bit 7 of AL asks to keep the memory: 93h sets mode 13h without a clear. Modes other than
      // 13h become text mode 3.
      std::uint8_t mode = r.al() & 0x7F;
      const bool keepMemory = (r.al() & 0x80) != 0;
      vga_.SetMode(mode == 0x13 ? 0x13 : 0x03, !keepMemory);
      bios_.Write(0x49, vga_.mode());
      Spend(kModeSetCost);
      // The BIOS clears the graphics screen word by word.
      if (vga_.graphics() && !keepMemory) Spend(kScreenWidth * kScreenHeight / 2 * kVideoWordCost);
      if (host_ && wasGraphics != vga_.graphics()) host_->OnVideoModeChange(*this, vga_.graphics());
      break;
    }
    case 0x0C:
      if (vga_.graphics() && vga_.chain4()) {
        // Row 100, column 50 gives 100 * 320 + 50 = 32050. Computed in 32 bits so that a point
        // past 64 KB is dropped instead of wrapping; the call costs the same.
        std::uint32_t offset = static_cast<std::uint32_t>(r.dx) * kScreenWidth + r.cx;
        if (offset < 0x10000) vga_.WriteCpu(static_cast<std::uint16_t>(offset), r.al());
      }
      Spend(kVideoBiosCallCost + kVideoByteCost);
      break;
    default:
      Spend(kVideoBiosCallCost);
      break;
  }
}

void Machine::WaitInterrupt(Registers& r) {
  NoteActivity();
  Spend(kDriverCallCost);
  if (r.ah() != 0x86) return;
  // CX:DX counts microseconds: 0001h:86A0h is 100000, a tenth of a second, counted from after the
  // entry cost.
  Nanos us = static_cast<Nanos>(static_cast<std::uint32_t>(r.cx) << 16 | r.dx);
  Nanos until = now_ + us * kMicrosecond;
  r.carry = false;
  // A real-time host holds the clock; input that arrives meanwhile waits in the buffer.
  while (now_ < until) {
    Nanos step = until;
    // At least one nanosecond per round, so the loop ends even if the host keeps returning the
    // present time.
    if (host_) step = std::min(until, std::max(host_->Idle(*this, until), now_ + 1));
    AdvanceTo(step);
  }
}

void Machine::MouseInterrupt(Registers& r) {
  if (mouse_.kind() == MouseDriverKind::kNoVector) return;  // nothing there to call
  MouseRegisters m{r.ax, r.bx, r.cx, r.dx};
  // Decided before the call, while AX still holds the function number.
  bool poll = mouse_.IsPoll(r.ax);
  if (!poll) NoteActivity();
  mouse_.Call(m);
  r.ax = m.ax;
  r.bx = m.bx;
  r.cx = m.cx;
  r.dx = m.dx;
  Spend(kDriverCallCost);
  if (poll) {
    // Packed into separate 16-bit fields, so a change in any of the three registers makes a
    // different value.
    std::uint64_t v =
        static_cast<std::uint64_t>(m.bx) << 32 | static_cast<std::uint64_t>(m.cx) << 16 | m.dx;
    NotePoll(kPollMouse, v);
  }
}

void Machine::ConsoleWrite(std::string_view cp437) {
  NoteActivity();
  console_.append(cp437);
  if (host_) host_->OnConsoleOutput(cp437);
}

// The caller gives the members without braces. At 1234567890 ns the line starts with a t of
// 1234.567, milliseconds cut to whole microseconds.
void Machine::Trace(std::string_view fields) {
  char t[48];
  std::snprintf(t, sizeof t, "{\"t\":%lld.%03lld,", static_cast<long long>(now_ / kMillisecond),
                static_cast<long long>(now_ % kMillisecond / kMicrosecond));
  std::string line = t;
  line.append(fields);
  line.push_back('}');
  // A line goes to the host or is kept here, never both, unlike console text, which is kept in
  // either case.
  if (host_) {
    host_->OnTrace(line);
  } else {
    trace_.push_back(std::move(line));
  }
}

// Does not return: the exception unwinds the program's calls up to whoever catches ProgramEnd.
void Machine::Halt(int code) {
  throw ProgramEnd{code};
}

}  // namespace platform
