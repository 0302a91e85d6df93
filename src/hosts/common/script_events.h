// A script's input events in time order, kept as its lines give them: a
// line's one event, a click (its press, and its release a typing interval
// later) or a typed text (a character every typing interval). Each event is
// made only as the events are gone through, so a script of millions of
// events holds little more than its own text, and the machine's queue they
// go to holds them once. A click or a text reaches past the lines after it;
// events at one time come in the script's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"

namespace hosts {

// Gap between the characters of `type` and between press and release of `click`.
constexpr platform::Nanos kTypingInterval = 100 * platform::kMillisecond;

class ScriptEvents {
  struct Line;

 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = platform::InputEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = const platform::InputEvent*;
    using reference = platform::InputEvent;

    Iterator() = default;
    platform::InputEvent operator*() const { return current_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Iterators of one list compare by how far they have come.
    bool operator==(const Iterator& other) const { return taken_ == other.taken_; }

   private:
    friend class ScriptEvents;
    // A line begun whose next event is its `step`-th.
    struct Open {
      std::uint32_t line;
      std::uint32_t step;
    };

    void Take();
    platform::Nanos TimeOf(const Open& open) const;
    bool Later(const Open& a, const Open& b) const;

    const ScriptEvents* events_ = nullptr;
    std::size_t taken_ = 0;   // events before the current one
    std::size_t next_ = 0;    // the first line not begun
    std::vector<Open> open_;  // a heap: the earliest next event on top, then the earlier line
    platform::InputEvent current_;
  };

  Iterator begin() const;
  Iterator end() const;
  // The events one by one, as Machine::QueueInputFrom takes them (false at
  // the end); the list outlives it.
  std::function<bool(platform::InputEvent&)> Source() const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The first and the last event; an event of no input when there is none.
  platform::InputEvent front() const { return *begin(); }
  platform::InputEvent back() const {
    return empty() ? platform::InputEvent() : EventOf(last_, lines_[last_].more);
  }

  // Lines in the script's order, each at or after the one before, and no more
  // than a script of 64 MiB can hold (they are counted in 32 bits).
  void Add(const platform::InputEvent& event);
  void AddClick(platform::Nanos time);
  // A text: StartText, then Type for each character, at `time` and on.
  void StartText(platform::Nanos time);
  void Type(std::uint8_t character, std::uint8_t scan);

 private:
  static constexpr std::uint32_t kNoText = 0xFFFFFFFF;

  struct Line {
    platform::PackedInput first;   // the line's first event
    std::uint32_t more = 0;        // events after it: a click's release, a text's characters
    std::uint32_t text = kNoText;  // a text's first character in typed_
  };

  platform::InputEvent EventOf(std::size_t line, std::uint32_t step) const;
  void Begin(const Line& line);
  void NoteLast();

  std::vector<Line> lines_;
  std::string typed_;  // character and scan code of each character typed
  std::size_t size_ = 0;
  std::size_t last_ = 0;  // the line of the last event
  platform::Nanos textTime_ = 0;
  bool textBegun_ = false;  // the text of StartText has a line
};

}  // namespace hosts
