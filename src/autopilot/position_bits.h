// The positions across the field in tenths of a pixel, one bit each, as the
// planner keeps them for every frame of a level: 3200 bits in 50 words,
// position t in bit t % 64 of word t / 64. Its passes go over whole words
// with fixed shifts, so that the compiler turns them into vector code; the
// planner runs them millions of times a game.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace autopilot {

class PositionBits {
 public:
  static constexpr int kSize = 3200;
  static constexpr int kWordBits = 64;
  static constexpr int kWords = kSize / kWordBits;
  static_assert(kSize % kWordBits == 0, "no partial word at the top");

  using Word = std::uint64_t;

  PositionBits() : words_{} {}

  // The positions from..to (both included), cut to the field.
  static PositionBits Range(int from, int to) {
    PositionBits b;
    b.SetRange(from, to);
    return b;
  }

  bool test(int t) const { return (words_[Slot(t / kWordBits)] >> (t % kWordBits) & 1) != 0; }
  void set(int t) { words_[Slot(t / kWordBits)] |= Word{1} << (t % kWordBits); }

  void SetRange(int from, int to) { ApplyRange(from, to, true); }
  void ClearRange(int from, int to) { ApplyRange(from, to, false); }

  bool any() const {
    Word all = 0;
    for (Word w : words_) all |= w;
    return all != 0;
  }
  bool none() const { return !any(); }

  // The highest position below `t` that is not set; -1 when all of 0..t-1 are.
  int LastClearBelow(int t) const {
    int i = t / kWordBits;
    int bit = t % kWordBits;
    Word clear = bit == 0 ? 0 : ~words_[Slot(i)] & ((Word{1} << bit) - 1);
    while (clear == 0) {
      if (--i < 0) return -1;
      clear = ~words_[Slot(i)];
    }
    return i * kWordBits + kWordBits - 1 - std::countl_zero(clear);
  }
  // The lowest position above `t` that is not set; kSize when all up to the top are.
  int FirstClearAbove(int t) const {
    int i = (t + 1) / kWordBits;
    int bit = (t + 1) % kWordBits;
    if (i >= kWords) return kSize;
    Word clear = ~words_[Slot(i)] & (~Word{0} << bit);
    while (clear == 0) {
      if (++i >= kWords) return kSize;
      clear = ~words_[Slot(i)];
    }
    return i * kWordBits + std::countr_zero(clear);
  }

  PositionBits& operator|=(const PositionBits& o) {
    for (int i = 0; i < kWords; ++i) words_[Slot(i)] |= o.words_[Slot(i)];
    return *this;
  }
  PositionBits& operator&=(const PositionBits& o) {
    for (int i = 0; i < kWords; ++i) words_[Slot(i)] &= o.words_[Slot(i)];
    return *this;
  }
  friend PositionBits operator|(PositionBits a, const PositionBits& b) { return a |= b; }
  friend PositionBits operator&(PositionBits a, const PositionBits& b) { return a &= b; }
  friend bool operator==(const PositionBits&, const PositionBits&) = default;

  // Every position moved `n` up (<<) or down (>>), 0 <= n < kSize; what
  // leaves the field is lost.
  friend PositionBits operator<<(const PositionBits& b, int n) {
    PositionBits out(kBlank);
    const int q = n / kWordBits, r = n % kWordBits;
    for (int i = 0; i < q; ++i) out.words_[Slot(i)] = 0;
    if (r == 0) {
      for (int i = q; i < kWords; ++i) out.words_[Slot(i)] = b.words_[Slot(i - q)];
    } else {
      for (int i = q; i < kWords; ++i) {
        out.words_[Slot(i)] =
            b.words_[Slot(i - q)] << r | b.words_[Slot(i - q) - 1] >> (kWordBits - r);
      }
    }
    return out;
  }
  friend PositionBits operator>>(const PositionBits& b, int n) {
    PositionBits out(kBlank);
    const int q = n / kWordBits, r = n % kWordBits;
    if (r == 0) {
      for (int i = 0; i + q < kWords; ++i) out.words_[Slot(i)] = b.words_[Slot(i + q)];
    } else {
      for (int i = 0; i + q < kWords; ++i) {
        out.words_[Slot(i)] = b.words_[Slot(i + q)] >> r | b.words_[Slot(i + q) + 1]
                                                               << (kWordBits - r);
      }
    }
    for (int i = kWords - q; i < kWords; ++i) out.words_[Slot(i)] = 0;
    return out;
  }

  // The positions within `r` of a set position.
  PositionBits Dilated(int r) const { return Spread(r, true); }
  // The positions 0 to `r` above a set position.
  PositionBits SpreadUp(int r) const { return Spread(r, false); }

 private:
  using Words = std::array<Word, kWords + 2>;
  // Below the bottom and above the top there is one word of zeros, so that a
  // pass reads its neighbours without a test at the ends.
  static constexpr int Slot(int i) { return i + 1; }

  // A set the pass that makes it writes all through: only the ends are cleared.
  enum Blank { kBlank };
  explicit PositionBits(Blank) {
    words_.front() = 0;
    words_.back() = 0;
  }

  // Doubling spreads, 1, 2, 4, ... then the rest: a handful of passes for any
  // radius, each from one set of words into the other.
  PositionBits Spread(int r, bool both) const {
    PositionBits a(kBlank), b(kBlank);
    const Words* in = &words_;
    PositionBits* out = &a;
    auto pass = [&](int k) {
      if (k < kWordBits) {
        if (both) {
          SpreadBothPass(out->words_, *in, k);
        } else {
          SpreadUpPass(out->words_, *in, k);
        }
      } else {
        PositionBits from(kBlank);
        from.words_ = *in;
        *out = from | (from << k);
        if (both) *out |= from >> k;
      }
      in = &out->words_;
      out = out == &a ? &b : &a;
    };
    int covered = 0;
    for (int k = 1; covered + k <= r; k *= 2) {
      pass(k);
      covered += k;
    }
    if (r - covered > 0) pass(r - covered);
    if (in == &words_) return *this;
    return in == &a.words_ ? a : b;
  }
  // out = in | in << k | in >> k, for 0 < k < 64.
  static void SpreadBothPass(Words& out, const Words& in, int k) {
    for (int i = 1; i <= kWords; ++i) {
      out[i] = in[i] | in[i] << k | in[i - 1] >> (kWordBits - k) | in[i] >> k |
               in[i + 1] << (kWordBits - k);
    }
  }
  // out = in | in << k, for 0 < k < 64.
  static void SpreadUpPass(Words& out, const Words& in, int k) {
    for (int i = 1; i <= kWords; ++i) out[i] = in[i] | in[i] << k | in[i - 1] >> (kWordBits - k);
  }

  void ApplyRange(int from, int to, bool value) {
    from = std::max(from, 0);
    to = std::min(to, kSize - 1);
    if (from > to) return;
    const int first = from / kWordBits, last = to / kWordBits;
    for (int i = first; i <= last; ++i) {
      const int lo = i == first ? from % kWordBits : 0;
      const int hi = i == last ? to % kWordBits : kWordBits - 1;
      const Word mask = (~Word{0} >> (kWordBits - 1 - hi)) & (~Word{0} << lo);
      if (value) {
        words_[Slot(i)] |= mask;
      } else {
        words_[Slot(i)] &= ~mask;
      }
    }
  }

  Words words_;
};

}  // namespace autopilot
