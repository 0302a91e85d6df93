#include "script_events.h"

#include <algorithm>

namespace hosts {

using platform::InputEvent;
using platform::Nanos;
using platform::PackedInput;

// A script is at most kInputFileLimit (64 MiB) of text, so its lines, events
// and characters are counted in 32 bits.

InputEvent ScriptEvents::EventOf(std::size_t line, std::uint32_t step) const {
  const Line& l = lines_[line];
  if (step == 0) return l.first.Unpack();
  const Nanos time = l.first.time() + step * kTypingInterval;
  if (l.text == kNoText) {  // a click's release
    InputEvent press = l.first.Unpack();
    return InputEvent::MouseButton(time, press.button, false);
  }
  const std::size_t at = 2 * (std::size_t{l.text} + step);
  return InputEvent::Key(time, static_cast<std::uint8_t>(typed_[at]),
                         static_cast<std::uint8_t>(typed_[at + 1]));
}

void ScriptEvents::NoteLast() {
  auto lastTime = [&](std::size_t line) {
    return lines_[line].first.time() + lines_[line].more * kTypingInterval;
  };
  // At one time the later line's event comes last.
  const std::size_t line = lines_.size() - 1;
  if (line == 0 || lastTime(line) >= lastTime(last_)) last_ = line;
}

void ScriptEvents::Begin(const Line& line) {
  lines_.push_back(line);
  size_ += 1 + line.more;
  NoteLast();
}

void ScriptEvents::Add(const InputEvent& event) {
  Begin({PackedInput(event), 0, kNoText});
}

void ScriptEvents::AddClick(Nanos time) {
  Begin({PackedInput(InputEvent::MouseButton(time, 0, true)), 1, kNoText});
}

void ScriptEvents::StartText(Nanos time) {
  textTime_ = time;
  textBegun_ = false;
}

void ScriptEvents::Type(std::uint8_t character, std::uint8_t scan) {
  if (!textBegun_) {
    lines_.push_back({PackedInput(InputEvent::Key(textTime_, character, scan)), 0,
                      static_cast<std::uint32_t>(typed_.size() / 2)});
    textBegun_ = true;
  } else {
    ++lines_.back().more;
  }
  typed_.push_back(static_cast<char>(character));
  typed_.push_back(static_cast<char>(scan));
  size_ += 1;
  NoteLast();
}

ScriptEvents::Iterator ScriptEvents::begin() const {
  Iterator it;
  it.events_ = this;
  if (size_ > 0) it.Take();
  return it;
}

ScriptEvents::Iterator ScriptEvents::end() const {
  Iterator it;
  it.events_ = this;
  it.taken_ = size_;
  return it;
}

Nanos ScriptEvents::Iterator::TimeOf(const Open& open) const {
  return events_->lines_[open.line].first.time() + open.step * kTypingInterval;
}

// The heap's order, reversed: the later event, or at one time the later line.
bool ScriptEvents::Iterator::Later(const Open& a, const Open& b) const {
  Nanos ta = TimeOf(a), tb = TimeOf(b);
  return ta != tb ? ta > tb : a.line > b.line;
}

void ScriptEvents::Iterator::Take() {
  const std::vector<Line>& lines = events_->lines_;
  auto later = [this](const Open& a, const Open& b) { return Later(a, b); };
  // A line begun comes before the next line at one time: it is the earlier line.
  if (!open_.empty() &&
      (next_ == lines.size() || TimeOf(open_.front()) <= lines[next_].first.time())) {
    std::pop_heap(open_.begin(), open_.end(), later);
    Open open = open_.back();
    open_.pop_back();
    current_ = events_->EventOf(open.line, open.step);
    if (open.step < lines[open.line].more) {
      open_.push_back({open.line, open.step + 1});
      std::push_heap(open_.begin(), open_.end(), later);
    }
    return;
  }
  current_ = lines[next_].first.Unpack();
  if (lines[next_].more > 0) {
    open_.push_back({static_cast<std::uint32_t>(next_), 1});
    std::push_heap(open_.begin(), open_.end(), later);
  }
  ++next_;
}

ScriptEvents::Iterator& ScriptEvents::Iterator::operator++() {
  if (++taken_ < events_->size_) Take();
  return *this;
}

std::function<bool(platform::InputEvent&)> ScriptEvents::Source() const {
  return [it = begin(), last = end()](platform::InputEvent& e) mutable {
    if (it == last) return false;
    e = *it;
    ++it;  // not it++, which copies the iterator's open lines
    return true;
  };
}

}  // namespace hosts
