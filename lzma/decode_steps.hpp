// The decoding loop's state and its steps: literal, repeat, length, distance and copy. All are
// expanded in place, so that the state lives in registers for the whole decoding.
#pragma once

#include <cstdint>

#include "lzma/range_decoder.hpp"
#include "lzma/workspace.hpp"

// Everything one decoding works with. Between steps, each rep is 1 or at most `position`, which
// keeps every byte read back inside the output.
struct Decoder {
  RangeDecoder rd;
  std::uint32_t* cells;
  std::uint8_t* output;  // also the dictionary
  std::uint32_t size;    // the most bytes to write
  std::uint32_t pos_state_mask;
  std::uint32_t literal_pos_mask;
  std::uint32_t literal_shift;

  std::uint32_t position = 0;  // bytes written so far
  std::uint32_t previous_byte = 0;
  std::uint32_t state = 0;                               // the kinds of the last steps, 0-11
  std::uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;  // the last distances, in bytes back
};

// How a step ended.
enum class Step { written, end_marker, data_error };

// Which kind of repeated match the stream asks for.
enum class Repeat { short_repeat, long_repeat, no_input };

// True when the last step was a literal (or there was none).
[[gnu::always_inline]] inline bool after_literal(const Decoder& d) {
  return d.state < 7;
}

// The byte rep0 back.
[[gnu::always_inline]] inline std::uint32_t match_byte(const Decoder& d) {
  return d.output[d.position - d.rep0];
}

// Appends `byte` (0-255) to the output.
[[gnu::always_inline]] inline void put_byte(Decoder& d, std::uint32_t byte) {
  d.output[d.position++] = static_cast<std::uint8_t>(byte);
  d.previous_byte = byte;
}

// Decodes a literal's bits against the match byte's, up to and with the first that differs, and
// leaves `node` where they lead in the literal's tree.
[[nodiscard, gnu::always_inline]] inline bool decode_matched_bits(Decoder& d,
                                                                  std::uint32_t* context,
                                                                  std::uint32_t& node) {
  constexpr std::uint32_t tree_bytes = 256 * cell_bytes;
  std::uint32_t match = match_byte(d) * cell_bytes;
  for (;;) {
    match <<= 1;
    // The trees for a match bit of 0 and of 1 follow the plain tree's 256 cells.
    const std::uint32_t match_bit = match & tree_bytes;
    const Bit bit = decode_bit(d.rd, node_cell(context, match_bit + node)[256]);
    if (bit == Bit::no_input) return false;
    if (bit == Bit::zero) {
      node = 2 * node;
      if (match_bit != 0 || node >= tree_bytes) return true;
    } else {
      node = 2 * node + cell_bytes;
      if (match_bit == 0 || node >= tree_bytes) return true;
    }
  }
}

// One literal, in the context of its position and the byte before it.
[[gnu::always_inline]] inline Step decode_literal(Decoder& d) {
  using namespace lzma_cells;
  // The position's bits stand above the byte's eight, so one shift places both.
  const std::uint32_t index =
      ((d.position & d.literal_pos_mask) << 8 | d.previous_byte) >> d.literal_shift;
  std::uint32_t* const context = d.cells + Literal + per_literal_context * index;
  std::uint32_t node = tree_root;
  if (after_literal(d)) {
    d.state = d.state < 4 ? 0 : d.state - 3;
  } else {
    d.state -= d.state < 10 ? 3 : 6;
    if (!decode_matched_bits(d, context, node)) return Step::data_error;
  }
  std::uint32_t byte = node / cell_bytes - 256;
  if (node < 256 * cell_bytes && !decode_bit_tree(d.rd, context, 8, byte, node)) {
    return Step::data_error;
  }
  put_byte(d, byte);
  return Step::written;
}

// Which of the four last distances a repeated match takes: moves it to rep0.
[[gnu::always_inline]] inline Repeat decode_repeat(Decoder& d, std::uint32_t pos_state) {
  using namespace lzma_cells;
  std::uint32_t* const cells = d.cells + d.state;
  Bit bit = decode_bit(d.rd, cells[IsRepG0]);
  if (bit == Bit::no_input) return Repeat::no_input;
  if (bit == Bit::zero) {
    bit = decode_bit(d.rd, (d.cells + 16 * d.state + pos_state)[IsRep0Long]);
    if (bit == Bit::no_input) return Repeat::no_input;
    return bit == Bit::zero ? Repeat::short_repeat : Repeat::long_repeat;
  }
  std::uint32_t distance = d.rep1;
  bit = decode_bit(d.rd, cells[IsRepG1]);
  if (bit == Bit::no_input) return Repeat::no_input;
  if (bit == Bit::one) {
    distance = d.rep2;
    bit = decode_bit(d.rd, cells[IsRepG2]);
    if (bit == Bit::no_input) return Repeat::no_input;
    if (bit == Bit::one) {
      distance = d.rep3;
      d.rep3 = d.rep2;
    }
    d.rep2 = d.rep1;
  }
  d.rep1 = d.rep0;
  d.rep0 = distance;
  return Repeat::long_repeat;
}

// A match's `length`, 2-273, by the length coder whose cells start at `coder`.
[[nodiscard, gnu::always_inline]] inline bool decode_length(RangeDecoder& rd, std::uint32_t* coder,
                                                            std::uint32_t pos_state,
                                                            std::uint32_t& length) {
  using namespace lzma_cells;
  std::uint32_t* tree = coder + LenLow + 8 * pos_state;
  std::uint32_t bits = 3;
  std::uint32_t shortest = 2;
  Bit bit = decode_bit(rd, coder[LenChoice]);
  if (bit == Bit::no_input) return false;
  if (bit == Bit::one) {
    bit = decode_bit(rd, coder[LenChoice2]);
    if (bit == Bit::no_input) return false;
    if (bit == Bit::zero) {
      tree += LenMid - LenLow;
      shortest = 10;
    } else {
      tree = coder + LenHigh;
      bits = 8;
      shortest = 18;
    }
  }
  if (!decode_bit_tree(rd, tree, bits, length)) return false;
  length += shortest;
  return true;
}

// A simple match's `distance` less one: a slot gives its top two bits and how many follow.
[[nodiscard, gnu::always_inline]] inline bool decode_distance(Decoder& d, std::uint32_t length,
                                                              std::uint32_t& distance) {
  using namespace lzma_cells;
  const std::uint32_t len_state = length < 5 ? length - 2 : 3;
  std::uint32_t slot;
  if (!decode_bit_tree(d.rd, d.cells + PosSlot + 64 * len_state, 6, slot)) return false;
  distance = slot;
  if (slot < 4) return true;

  std::uint32_t bits = (slot >> 1) - 1;
  distance = (2 + (slot & 1)) << bits;
  std::uint32_t* tree;
  if (slot < 14) {
    tree = d.cells + SpecPos + distance - slot - 1;
  } else {
    std::uint32_t middle;
    if (!decode_direct_bits(d.rd, bits - 4, middle)) return false;
    distance += middle << 4;
    tree = d.cells + Align;
    bits = 4;
  }
  std::uint32_t low;
  if (!decode_reverse_bit_tree(d.rd, tree, bits, low)) return false;
  distance += low;
  return true;
}

// Copies `length` bytes from rep0 back, or as many as `size` leaves room for. The bytes are those
// of an ascending byte-by-byte copy: a length above rep0 repeats the last rep0 bytes.
[[gnu::always_inline]] inline Step copy_match(Decoder& d, std::uint32_t length) {
  if (d.position < d.rep0) return Step::data_error;
  if (length > d.size - d.position) length = d.size - d.position;
  std::uint8_t* to = d.output + d.position;
  const std::uint8_t* from = to - d.rep0;
  std::uint8_t* const end = to + length;
  d.position += length;
  if (length >= 4 && d.rep0 >= 4) {
    // Four bytes a move, none of which reads a byte that it writes. The second move overlaps the
    // first by as much as lets the last one end exactly with the match.
    __builtin_memcpy(to, from, 4);
    if (length > 4) {
      const std::uint32_t first = (length - 1) % 4 + 1;
      to += first;
      from += first;
      do {
        __builtin_memcpy(to, from, 4);
        from += 4;
      } while ((to += 4) != end);
    }
  } else {
    do *to++ = *from++;
    while (to != end);
  }
  d.previous_byte = end[-1];
  return Step::written;
}

// Makes `distance` rep0; the older ones move down.
[[gnu::always_inline]] inline void push_distance(Decoder& d, std::uint32_t distance) {
  d.rep3 = d.rep2;
  d.rep2 = d.rep1;
  d.rep1 = d.rep0;
  d.rep0 = distance;
}

// One byte from rep0 back.
[[gnu::always_inline]] inline Step copy_short_repeat(Decoder& d) {
  if (d.position == 0) return Step::data_error;
  d.state = after_literal(d) ? 9 : 11;
  put_byte(d, match_byte(d));
  return Step::written;
}

// Any step but a literal. Simple matches and long repeats share one expansion of the length coder
// and of the copy, which keeps the loader small.
[[gnu::always_inline]] inline Step decode_match(Decoder& d, std::uint32_t pos_state) {
  using namespace lzma_cells;
  const Bit is_rep = decode_bit(d.rd, (d.cells + d.state)[IsRep]);
  if (is_rep == Bit::no_input) return Step::data_error;
  std::uint32_t* coder;
  if (is_rep == Bit::zero) {
    d.state = after_literal(d) ? 7 : 10;
    coder = d.cells + LenCoder;
  } else {
    const Repeat repeat = decode_repeat(d, pos_state);
    if (repeat == Repeat::no_input) return Step::data_error;
    if (repeat == Repeat::short_repeat) return copy_short_repeat(d);
    d.state = after_literal(d) ? 8 : 11;
    coder = d.cells + RepLenCoder;
  }

  std::uint32_t length;
  if (!decode_length(d.rd, coder, pos_state, length)) return Step::data_error;
  if (is_rep == Bit::zero) {
    std::uint32_t distance;
    if (!decode_distance(d, length, distance)) return Step::data_error;
    push_distance(d, distance + 1);
    if (d.rep0 == 0) return Step::end_marker;
  }
  return copy_match(d, length);
}

// One step of the loop, which needs `position` below `size` and leaves it at most there.
[[gnu::always_inline]] inline Step decode_step(Decoder& d) {
  const std::uint32_t pos_state = d.position & d.pos_state_mask;
  const Bit is_match = decode_bit(d.rd, d.cells[lzma_cells::IsMatch + 16 * d.state + pos_state]);
  if (is_match == Bit::no_input) return Step::data_error;
  return is_match == Bit::zero ? decode_literal(d) : decode_match(d, pos_state);
}
