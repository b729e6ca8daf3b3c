/*
 * Encodes LZMA operations chosen one by one by the caller, while keeping the plain output they
 * should decode to. Each operation codes its flags, lengths and distances through the bit and tree
 * helpers, which feed a range coder whose finished bytes collect in data_. The state, the four
 * recent distances and the position advance as in a decoder, so flags must be coded before those
 * are updated. stream() flushes a copy and puts a header in front.
 */
#include "lzma/tests/stream_builder.hpp"

#include "lzma/host/header_fields.hpp"
#include "lzma/workspace.hpp"

using namespace lzma_cells;

StreamBuilder::StreamBuilder(std::uint32_t lc, std::uint32_t lp, std::uint32_t pb)
    : lc_(lc), lp_(lp), pb_(pb), pos_mask_((1u << pb) - 1), cells_(workspace_cells(lc, lp), 1024) {}

// Moves the top byte of low_ towards the output. A later carry could still change it, so one byte
// is held in cache_, and 0xFF bytes behind it are only counted. With 0x12 held and a cache_size_
// of 3, a carry writes 13 00 00; without one, 12 FF FF come out.
void StreamBuilder::shift_low() {
  if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
    const auto carry = static_cast<std::uint8_t>(low_ >> 32);
    std::uint8_t pending = cache_;
    do {
      data_.push_back(static_cast<std::uint8_t>(pending + carry));
      pending = 0xFF;
    } while (--cache_size_ != 0);
    cache_ = static_cast<std::uint8_t>(low_ >> 24);
  }
  ++cache_size_;
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

// p is the chance of a 0 in 2048ths. The range is split at bound: a 0 keeps the lower part and a 1
// the upper. From 1024, a 0 moves p to 1056 and a 1 to 992. p stays within 31 to 2017, so neither
// part is ever empty.
void StreamBuilder::bit(std::uint32_t cell, std::uint32_t value) {
  std::uint32_t& p = cells_[cell];
  const std::uint32_t bound = (range_ >> 11) * p;
  if (value == 0) {
    range_ = bound;
    p += (2048 - p) >> 5;
  } else {
    low_ += bound;
    range_ -= bound;
    p -= p >> 5;
  }
  // Recorded before the loop, which brings range_ back to at least 2^24.
  last_bit_needs_a_byte_ = range_ < (1u << 24);
  while (range_ < (1u << 24)) {
    range_ <<= 8;
    shift_low();
  }
}

// Codes the highest bit first, and m, starting at 1, selects the cell from the bits so far. Three
// bits of value 5 use cells 1, 3 and 6 after first; index 0 is not used.
void StreamBuilder::tree(std::uint32_t first, std::uint32_t bits, std::uint32_t value) {
  std::uint32_t m = 1;
  for (std::uint32_t i = bits; i-- > 0;) {
    const std::uint32_t b = (value >> i) & 1;
    bit(first + m, b);
    m = 2 * m + b;
  }
}

// Lowest bit first: three bits of value 6 use cells 1, 2 and 5.
void StreamBuilder::reverse_tree(std::uint32_t first, std::uint32_t bits, std::uint32_t value) {
  std::uint32_t m = 1;
  for (std::uint32_t i = 0; i < bits; ++i) {
    const std::uint32_t b = (value >> i) & 1;
    bit(first + m, b);
    m = 2 * m + b;
  }
}

// These bits use no cell: each halves the range, and a 1 takes the upper half.
void StreamBuilder::direct(std::uint32_t bits, std::uint32_t value) {
  for (std::uint32_t i = bits; i-- > 0;) {
    range_ >>= 1;
    if ((value >> i) & 1) low_ += range_;
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      shift_low();
    }
  }
}

// value is the length minus 2, so 2 to 273 can be coded: a length of 20 gives 18 and goes to the
// high tree as 2. The high tree is shared by all positions.
void StreamBuilder::length(std::uint32_t coder, std::uint32_t value) {
  if (value < 8) {
    bit(coder + LenChoice, 0);
    tree(coder + LenLow + 8 * pos_state(), 3, value);
  } else if (value < 16) {
    bit(coder + LenChoice, 1);
    bit(coder + LenChoice2, 0);
    tree(coder + LenMid + 8 * pos_state(), 3, value - 8);
  } else {
    bit(coder + LenChoice, 1);
    bit(coder + LenChoice2, 1);
    tree(coder + LenHigh, 8, value - 16);
  }
}

void StreamBuilder::copy(std::uint32_t distance, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, ++pos_) {
    // Going byte by byte lets a copy overlap itself, so distance 1 repeats the last byte. A
    // distance beyond the output adds nothing but still moves pos_, and expected then stays frozen
    // at the valid part.
    if (pos_ == expected.size() && distance <= expected.size()) {
      expected.push_back(expected[expected.size() - distance]);
    }
  }
}

void StreamBuilder::literal(std::uint8_t byte) {
  bit(IsMatch + 16 * state_ + pos_state(), 0);
  const std::uint32_t previous = expected.empty() ? 0 : expected.back();
  // With lc 3 and lp 0, a previous byte of 0x65 gives context 3, its top three bits.
  const std::uint32_t context =
      ((static_cast<std::uint32_t>(pos_) & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
  const std::uint32_t base = lzma_cells::Literal + per_literal_context * context;
  std::uint32_t m = 1;
  bool matched = state_ >= 7 && rep_[0] <= expected.size();
  const std::uint32_t match_byte = matched ? expected[expected.size() - rep_[0]] : 0;
  for (int i = 7; i >= 0; --i) {
    const std::uint32_t b = (byte >> i) & 1;
    if (matched) {
      const std::uint32_t match_bit = (match_byte >> i) & 1;
      bit(base + 256 + 256 * match_bit + m, b);
      // After the first bit that differs from the match byte, the rest of the literal uses the
      // plain cells.
      matched = match_bit == b;
    } else {
      bit(base + m, b);
    }
    m = 2 * m + b;
  }
  if (pos_ == expected.size()) expected.push_back(byte);
  ++pos_;
  state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
}

void StreamBuilder::match(std::uint32_t distance, std::uint32_t len) {
  bit(IsMatch + 16 * state_ + pos_state(), 1);
  bit(IsRep + state_, 0);
  length(LenCoder, len - 2);
  const std::uint32_t d = distance - 1;  // the stream's zero-based distance
  std::uint32_t slot = d;
  if (d >= 4) {
    std::uint32_t top = 31;
    while (((d >> top) & 1) == 0) --top;
    // The slot holds the top bit's position and the bit below it. Distance 1001 gives d 1000, top
    // 9 and slot 19; then n is 8, base 768 and reduced 232, sent as 14 in four direct bits and 8
    // through the align tree.
    slot = 2 * top + ((d >> (top - 1)) & 1);
  }
  const std::uint32_t len_state = len - 2 < 3 ? len - 2 : 3;
  tree(PosSlot + 64 * len_state, 6, slot);
  if (slot >= 4) {
    const std::uint32_t n = (slot >> 1) - 1;
    const std::uint32_t base = (2 + (slot & 1)) << n;
    const std::uint32_t reduced = d - base;
    if (slot < 14) {
      reverse_tree(SpecPos + base - slot - 1, n, reduced);
    } else {
      direct(n - 4, reduced >> 4);
      reverse_tree(Align, 4, reduced & 15);
    }
  }
  rep_[3] = rep_[2];
  rep_[2] = rep_[1];
  rep_[1] = rep_[0];
  rep_[0] = distance;
  state_ = state_ < 7 ? 7 : 10;
  // Moves pos_, so it must follow all bits that depend on pos_state().
  copy(distance, len);
}

void StreamBuilder::long_repeat(int index, std::uint32_t len) {
  bit(IsMatch + 16 * state_ + pos_state(), 1);
  bit(IsRep + state_, 1);
  if (index == 0) {
    bit(IsRepG0 + state_, 0);
    bit(IsRep0Long + 16 * state_ + pos_state(), 1);
  } else {
    bit(IsRepG0 + state_, 1);
    if (index == 1) {
      bit(IsRepG1 + state_, 0);
    } else {
      bit(IsRepG1 + state_, 1);
      bit(IsRepG2 + state_, index == 2 ? 0 : 1);
    }
    const std::uint32_t distance = rep_[index];
    // The chosen distance moves to the front and those before it shift down: index 2 turns A B C D
    // into C A B D.
    for (int i = index; i > 0; --i) rep_[i] = rep_[i - 1];
    rep_[0] = distance;
  }
  length(RepLenCoder, len - 2);
  state_ = state_ < 7 ? 8 : 11;
  copy(rep_[0], len);
}

void StreamBuilder::short_repeat() {
  bit(IsMatch + 16 * state_ + pos_state(), 1);
  bit(IsRep + state_, 1);
  bit(IsRepG0 + state_, 0);
  bit(IsRep0Long + 16 * state_ + pos_state(), 0);
  state_ = state_ < 7 ? 9 : 11;
  copy(rep_[0], 1);
}

// Codes a match of length 2 with slot 63 and all 30 extra bits set, which is the zero-based
// distance 0xFFFFFFFF. State and position are left alone.
void StreamBuilder::end_marker() {
  bit(IsMatch + 16 * state_ + pos_state(), 1);
  bit(IsRep + state_, 0);
  length(LenCoder, 0);
  tree(PosSlot, 6, 63);
  direct(26, (1u << 26) - 1);
  reverse_tree(Align, 4, 15);
}

std::vector<std::uint8_t> StreamBuilder::stream(std::uint64_t size) {
  // Flushing works on a copy, so more operations can be added to this builder afterwards. Five
  // shifts push out the held byte and the four bytes of low_.
  StreamBuilder flushed = *this;
  for (int i = 0; i < 5; ++i) flushed.shift_low();
  return make_stream(properties_byte(lc_, lp_, pb_), 1u << 24, size, flushed.data_);
}
