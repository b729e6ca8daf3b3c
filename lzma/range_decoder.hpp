// The range decoder and its five primitives. Each is expanded where it is used, so that there is
// no call per bit and the state stays in registers. Each fails only when it needs an input byte
// and none is left; its caller then ends the decoding with the data error.
#pragma once

#include <cstdint>

// The range decoder's state. `input` never passes `input_end`.
struct RangeDecoder {
  std::uint32_t Range;  // width of the current coding interval
  std::uint32_t Code;   // offset of the coded value inside it
  const std::uint8_t* input;
  const std::uint8_t* input_end;
};

// What decode_bit found.
enum class Bit { zero, one, no_input };

// True when Range has fallen below 2^24, so that the next bit needs another input byte.
[[gnu::always_inline]] inline bool needs_byte(const RangeDecoder& rd) {
  return rd.Range < (1u << 24);
}

// Shifts the next input byte into Code; false when none is left.
[[nodiscard, gnu::always_inline]] inline bool take_byte(RangeDecoder& rd) {
  if (rd.input == rd.input_end) [[unlikely]]
    return false;
  rd.Code = (rd.Code << 8) | *rd.input++;
  return true;
}

// Brings Range back to 2^24 or more, which takes one input byte at most.
[[nodiscard, gnu::always_inline]] inline bool range_normalize(RangeDecoder& rd) {
  if (needs_byte(rd)) [[unlikely]] {
    if (!take_byte(rd)) return false;
    rd.Range <<= 8;
  }
  return true;
}

// Decodes one bit by `cell`, the probability of a 0 in 2048ths, and adapts the cell to it.
[[nodiscard, gnu::always_inline]] inline Bit decode_bit(RangeDecoder& rd, std::uint32_t& cell) {
  if (!range_normalize(rd)) return Bit::no_input;
  const std::uint32_t p = cell;
  const std::uint32_t bound = (rd.Range >> 11) * p;
  if (rd.Code < bound) {
    rd.Range = bound;
    // p + ((2048 - p) >> 5), in the form that needs no register for its constant.
    cell = p - static_cast<std::uint32_t>(static_cast<std::int32_t>(p - 2017) >> 5);
    return Bit::zero;
  }
  rd.Range -= bound;
  rd.Code -= bound;
  cell = p - (p >> 5);
  return Bit::one;
}

// A tree index is kept multiplied by the size of a cell, which saves a shift for every bit: the
// root is one cell in, and bit b leads from `node` to 2 * node + b * cell_bytes.
constexpr std::uint32_t cell_bytes = sizeof(std::uint32_t);
constexpr std::uint32_t tree_root = cell_bytes;

// The cell of `node` in the tree whose index 0 stands at `first`. Added as integers, because the
// compiler splits a pointer's constant base off again and adds it anew for every bit.
[[gnu::always_inline]] inline std::uint32_t* node_cell(std::uint32_t* first, std::uint32_t node) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(first) + node);
}

// Decodes a `value` of `bits` bits (1-8), most significant first, by the tree whose index 0 stands
// at `first`. A caller that has the first bits already gives the inner `node` they lead to.
[[nodiscard, gnu::always_inline]] inline bool decode_bit_tree(RangeDecoder& rd,
                                                              std::uint32_t* first,
                                                              std::uint32_t bits,
                                                              std::uint32_t& value,
                                                              std::uint32_t node = tree_root) {
  const std::uint32_t leaves = cell_bytes << bits;
  // The loop's test stands in both arms: joining them first would cost a jump per bit.
  for (;;) {
    const Bit bit = decode_bit(rd, *node_cell(first, node));
    if (bit == Bit::no_input) return false;
    if (bit == Bit::zero) {
      node = 2 * node;
      if (node >= leaves) break;
    } else {
      node = 2 * node + cell_bytes;
      if (node >= leaves) break;
    }
  }
  value = (node - leaves) / cell_bytes;
  return true;
}

// As decode_bit_tree, over the same cells, but the first bit is the least significant.
[[nodiscard, gnu::always_inline]] inline bool decode_reverse_bit_tree(RangeDecoder& rd,
                                                                      std::uint32_t* first,
                                                                      std::uint32_t bits,
                                                                      std::uint32_t& value) {
  const std::uint32_t end = 1u << bits;
  std::uint32_t node = tree_root;
  std::uint32_t mask = 1;
  value = 0;
  for (;;) {
    const Bit bit = decode_bit(rd, *node_cell(first, node));
    if (bit == Bit::no_input) return false;
    if (bit == Bit::zero) {
      node = 2 * node;
      if ((mask <<= 1) == end) break;
    } else {
      node = 2 * node + cell_bytes;
      value |= mask;
      if ((mask <<= 1) == end) break;
    }
  }
  return true;
}

// Decodes a `value` of `bits` bits (2-26) at even odds, most significant first; uses no cell.
[[nodiscard, gnu::always_inline]] inline bool decode_direct_bits(RangeDecoder& rd,
                                                                 std::uint32_t bits,
                                                                 std::uint32_t& value) {
  // The comparison yields the bits inverted. They are shifted in below a marker, which ends the
  // loop when it reaches the sign bit.
  std::uint32_t zeros = 0x80000000 >> bits;
  do {
    if (!range_normalize(rd)) return false;
    rd.Range >>= 1;
    const bool zero = rd.Code < rd.Range;
    rd.Code = zero ? rd.Code : rd.Code - rd.Range;
    zeros = 2 * zeros + zero;
  } while (static_cast<std::int32_t>(zeros) >= 0);
  value = ~zeros & ((1u << bits) - 1);
  return true;
}
