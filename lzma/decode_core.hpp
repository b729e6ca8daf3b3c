// decode_stream's algorithm: set-up, the range decoder's primitives and the decoding loop, over a
// DecodeArea. Included only by the flavour's decode_stream source, which calls it with the
// loader's fixed area (so every group address before the literals is a link-time constant) or
// with test buffers; the logic is the same in both.
#pragma once

#include <cstdint>

#include "lzma/decode_area.hpp"
#include "lzma/decode_stream.hpp"
#include "lzma/statics.hpp"
#include "lzma/workspace.hpp"

// The primitives are macros so that each is expanded in place: no call per bit, and Range, Code
// and the input position stay in registers. Each may end decoding with the data error.

// range_normalize: before every decoded bit, take one byte when Range has fallen below 2^24.
#define LZMA_NORMALIZE()                                  \
  do {                                                    \
    if (range < lzma_top) {                               \
      if (in == in_end) return DecodeVerdict::data_error; \
      range <<= 8;                                        \
      code = (code << 8) | *in++;                         \
    }                                                     \
  } while (0)

// decode_bit: sets bit to the decoded bit (0 or 1) and updates the cell. Written with a branch
// per outcome so that the caller's test of bit folds into it.
#define LZMA_BIT(cell_address, bit)                  \
  do {                                               \
    std::uint32_t* const cell_ = (cell_address);     \
    LZMA_NORMALIZE();                                \
    const std::uint32_t p_ = *cell_;                 \
    const std::uint32_t bound_ = (range >> 11) * p_; \
    if (code < bound_) {                             \
      range = bound_;                                \
      *cell_ = p_ + ((2048 - p_) >> 5);              \
      (bit) = 0;                                     \
    } else {                                         \
      range -= bound_;                               \
      code -= bound_;                                \
      *cell_ = p_ - (p_ >> 5);                       \
      (bit) = 1;                                     \
    }                                                \
  } while (0)

// A tree bit's mask (all ones for a 1 bit), and its new Range and Code: bound and code for a
// 0 bit, range - bound and code - bound for a 1 bit. The same values everywhere, in the form
// that the compiler makes the fewest instructions of: on x86 a conditional move and a mask,
// which keep the chain of Range values short; GCC for MIPS turns the selection into a branch
// in any form, and this one gives it the shortest.
#if defined(__mips__)
#define LZMA_TREE_ONE(bound) (static_cast<std::uint32_t>(code < (bound)) - 1u)
#define LZMA_TREE_PICK(bound, one)               \
  do {                                           \
    const std::uint32_t rest_ = range - (bound); \
    const std::uint32_t left_ = code - (bound);  \
    range = (one) == 0 ? (bound) : rest_;        \
    code = (one) == 0 ? code : left_;            \
  } while (0)
#else
#define LZMA_TREE_ONE(bound) (0u - static_cast<std::uint32_t>(code >= (bound)))
#define LZMA_TREE_PICK(bound, one)                  \
  do {                                              \
    range = (one) != 0 ? range - (bound) : (bound); \
    code -= (bound) & (one);                        \
  } while (0)
#endif

// decode_bit for the hard-to-predict bits of bit trees, without branches on the outcome where the
// compiler allows (see LZMA_TREE_PICK); shifts the bit into tree index m. The same arithmetic as
// LZMA_BIT: each result is chosen by a mask that is all ones for a 1 bit, and both cell updates are
// one formula, p - ((p - target) >> 5) with an arithmetic shift: target 0 gives p - (p >> 5), and
// target 2017 gives p + ceil((2017 - p) / 32) = p + ((2048 - p) >> 5).
#define LZMA_TREE_BIT(cell_address, m)                                    \
  do {                                                                    \
    std::uint32_t* const cell_ = (cell_address);                          \
    LZMA_NORMALIZE();                                                     \
    const std::uint32_t p_ = *cell_;                                      \
    const std::uint32_t bound_ = (range >> 11) * p_;                      \
    const std::uint32_t one_ = LZMA_TREE_ONE(bound_);                     \
    LZMA_TREE_PICK(bound_, one_);                                         \
    const auto excess_ = static_cast<std::int32_t>(p_ - (~one_ & 2017u)); \
    *cell_ = p_ - static_cast<std::uint32_t>(excess_ >> 5);               \
    (m) = ((m) << 1) - one_;                                              \
  } while (0)

// decode_bit_tree: n bits from the tree whose index 0 stands at first; result m - 2^n.
#define LZMA_BIT_TREE(first, n, result)                                     \
  do {                                                                      \
    std::uint32_t* const tree_ = (first);                                   \
    const std::uint32_t limit_ = 1u << (n); /* m reaches it after n bits */ \
    std::uint32_t m_ = 1;                                                   \
    do LZMA_TREE_BIT(tree_ + m_, m_);                                       \
    while (m_ < limit_);                                                    \
    (result) = m_ - limit_;                                                 \
  } while (0)

// decode_reverse_bit_tree: the same cells, the first bit least significant.
#define LZMA_REVERSE_BIT_TREE(first, n, result)  \
  do {                                           \
    std::uint32_t* const tree_ = (first);        \
    std::uint32_t m_ = 1;                        \
    std::uint32_t r_ = 0;                        \
    for (std::uint32_t i_ = 0; i_ < (n); ++i_) { \
      LZMA_TREE_BIT(tree_ + m_, m_);             \
      r_ |= (m_ & 1) << i_;                      \
    }                                            \
    (result) = r_;                               \
  } while (0)

// decode_direct_bits: n bits at even odds, no cells; the first bit most significant.
#define LZMA_DIRECT_BITS(n, result)                                              \
  do {                                                                           \
    std::uint32_t r_ = 0;                                                        \
    for (std::uint32_t i_ = 0; i_ < (n); ++i_) {                                 \
      LZMA_NORMALIZE();                                                          \
      range >>= 1;                                                               \
      const std::uint32_t one_ = 0u - static_cast<std::uint32_t>(code >= range); \
      code -= range & one_;                                                      \
      r_ = (r_ << 1) - one_;                                                     \
    }                                                                            \
    (result) = r_;                                                               \
  } while (0)

// Decodes into area; see decode_stream for the contract.
[[gnu::always_inline]] inline DecodeVerdict decode_in_area(const DecodeArea area) {
  constexpr std::uint32_t lzma_top = 1u << 24;

  // Set-up: every static is read once here and never again.
  const std::uint32_t lc = decoder_properties.lc;
  const std::uint32_t lp = decoder_properties.lp;
  const std::uint32_t pb = decoder_properties.pb;
  const std::uint8_t* in = stream_cursor;
  const std::uint8_t* const in_end = in + stream_remaining;
  const std::uint32_t size = kernel_size;
  // A kernel that the area cannot hold would overwrite whatever lies above it (on the loader,
  // the loader itself): refuse it before any byte is written.
  if (size > area.output_room) return DecodeVerdict::data_error;

  std::uint32_t* const probs = area.workspace;
  decoder_properties.workspace = probs;
  const std::uint32_t pos_state_mask = (1u << pb) - 1;
  const std::uint32_t literal_pos_mask = (1u << lp) - 1;
  const std::uint32_t cells = lzma_cells::workspace_cells(lc, lp);
  for (std::uint32_t i = 0; i < cells; ++i) probs[i] = 1024;

  std::uint32_t code = 0;
  for (int i = 0; i < 5; ++i) {
    if (in == in_end) return DecodeVerdict::data_error;
    code = (code << 8) | *in++;
  }
  std::uint32_t range = 0xFFFFFFFF;
  const std::uint32_t literal_shift = 8 - lc;  // lc is not needed on its own after this

  // The loop's state.
  std::uint32_t state = 0;
  std::uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;
  std::uint32_t previous_byte = 0;
  std::uint32_t pos = 0;
  std::uint8_t* const out = area.output_base;

  while (pos < size) {
    const std::uint32_t pos_state = pos & pos_state_mask;
    std::uint32_t bit;

    LZMA_BIT(probs + lzma_cells::is_match + 16 * state + pos_state, bit);
    if (bit == 0) {
      // Literal, in the context of the position and the previous byte.
      // ((pos AND literal_pos_mask) << lc) + (previous byte >> (8 - lc)), in one shift: the
      // position bits sit above the byte's eight, so nothing of them is lost.
      std::uint32_t* const context =
          probs + lzma_cells::literal +
          lzma_cells::per_literal_context *
              ((((pos & literal_pos_mask) << 8) | previous_byte) >> literal_shift);
      std::uint32_t m = 1;
      if (state >= 7) {
        // Against the match byte until the first bit that differs from it; the rest of the
        // byte comes from the plain tree.
        std::uint32_t match = out[pos - rep0];
        do {
          match <<= 1;
          const std::uint32_t match_bit = match & 0x100;
          LZMA_TREE_BIT(context + 0x100 + match_bit + m, m);
          if ((((m << 8) ^ match_bit) & 0x100) != 0) break;
        } while (m < 0x100);
      }
      while (m < 0x100) LZMA_TREE_BIT(context + m, m);
      previous_byte = m - 0x100;
      out[pos++] = static_cast<std::uint8_t>(previous_byte);
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      continue;
    }

    LZMA_BIT(probs + lzma_cells::is_rep + state, bit);
    const bool simple_match = bit == 0;
    if (simple_match) {
      // Simple match: a new distance, decoded after the length; the older ones move down.
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      state = state < 7 ? 7 : 10;
    } else {
      // Repeated match: one of the four last distances.
      LZMA_BIT(probs + lzma_cells::is_rep_g0 + state, bit);
      if (bit == 0) {
        LZMA_BIT(probs + lzma_cells::is_rep0_long + 16 * state + pos_state, bit);
        if (bit == 0) {
          // Short repeat: one byte from rep0 back.
          if (pos == 0) return DecodeVerdict::data_error;
          state = state < 7 ? 9 : 11;
          previous_byte = out[pos - rep0];
          out[pos++] = static_cast<std::uint8_t>(previous_byte);
          continue;
        }
      } else {
        std::uint32_t distance;
        LZMA_BIT(probs + lzma_cells::is_rep_g1 + state, bit);
        if (bit == 0) {
          distance = rep1;
        } else {
          LZMA_BIT(probs + lzma_cells::is_rep_g2 + state, bit);
          if (bit == 0) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      state = state < 7 ? 8 : 11;
    }

    // The length coder of the match kind: a length value 0-271 from one of three trees.
    std::uint32_t* const coder =
        probs + (simple_match ? lzma_cells::len_coder : lzma_cells::rep_len_coder);
    // Every tree ends in three bits, written out since most lengths come from the 3-bit trees;
    // the high tree's first five bits come before them. length starts as the kind's first
    // length less the tree's first index after its last bit.
    std::uint32_t* tree = coder + lzma_cells::len_low + 8 * pos_state;
    std::uint32_t length = 0u - 8;
    std::uint32_t m = 1;
    LZMA_BIT(coder + lzma_cells::len_choice, bit);
    if (bit != 0) {
      LZMA_BIT(coder + lzma_cells::len_choice2, bit);
      if (bit == 0) {
        tree = coder + lzma_cells::len_mid + 8 * pos_state;
        length = 8 - 8;
      } else {
        tree = coder + lzma_cells::len_high;
        length = 16 - 256;
        do LZMA_TREE_BIT(tree + m, m);
        while (m < 32);
      }
    }
    LZMA_TREE_BIT(tree + m, m);
    LZMA_TREE_BIT(tree + m, m);
    LZMA_TREE_BIT(tree + m, m);
    length += m;

    if (simple_match) {
      const std::uint32_t len_state = length < 3 ? length : 3;
      std::uint32_t slot;
      LZMA_BIT_TREE(probs + lzma_cells::pos_slot + 64 * len_state, 6, slot);
      std::uint32_t distance = slot;
      if (slot >= 4) {
        const std::uint32_t n = (slot >> 1) - 1;
        distance = (2 + (slot & 1)) << n;
        std::uint32_t low;
        if (slot < 14) {
          LZMA_REVERSE_BIT_TREE(probs + lzma_cells::spec_pos + distance - slot - 1, n, low);
        } else {
          std::uint32_t direct;
          LZMA_DIRECT_BITS(n - 4, direct);
          LZMA_REVERSE_BIT_TREE(probs + lzma_cells::align, 4, low);
          low += direct << 4;
        }
        distance += low;
      }
      rep0 = distance + 1;
      if (rep0 == 0) break;  // the end marker: distance 0xFFFFFFFF
    }

    // Copy from rep0 back. The result is that of a byte-by-byte copy in ascending order (an
    // overlapping copy repeats the last rep0 bytes), done in wide moves that never write past
    // the match; kernel_size cuts a match short and its rest is dropped.
    if (pos < rep0) return DecodeVerdict::data_error;
    std::uint32_t count = length + 2;
    if (count > size - pos) count = size - pos;
    const std::uint8_t* from = out + (pos - rep0);
    std::uint8_t* to = out + pos;
    pos += count;
    std::uint32_t distance = rep0;
    if (distance < 8 && count >= 16) {
      // A short period: once the first multiple - rep0 bytes are in place, the byte a multiple
      // of rep0 back equals the one rep0 back, and a multiple of 8 or more allows wide moves.
      while (distance < 8) distance += rep0;
      for (std::uint32_t n = distance - rep0; n != 0; --n, --count) *to++ = *from++;
      from = to - distance;
    }
    if (distance < 8) {
      do *to++ = *from++;
      while (--count != 0);
    } else if (count >= 8) {
      // Source and destination lie at least 8 apart, so no move reads a byte it writes; the
      // last move overlaps the one before it and rewrites the same values.
      if (distance >= 16) {
        for (; count >= 16; count -= 16, from += 16, to += 16) __builtin_memcpy(to, from, 16);
      }
      for (; count >= 8; count -= 8, from += 8, to += 8) __builtin_memcpy(to, from, 8);
      if (count != 0) __builtin_memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
      __builtin_memcpy(to, from, 4);
      __builtin_memcpy(to + count - 4, from + count - 4, 4);
    } else {
      do *to++ = *from++;
      while (--count != 0);
    }
    previous_byte = out[pos - 1];
  }

  // Final test: a Range below 2^24 would need one more byte.
  if (range < lzma_top && in == in_end) return DecodeVerdict::data_error;
  return DecodeVerdict::success;
}

#undef LZMA_NORMALIZE
#undef LZMA_BIT
#undef LZMA_TREE_ONE
#undef LZMA_TREE_PICK
#undef LZMA_TREE_BIT
#undef LZMA_BIT_TREE
#undef LZMA_REVERSE_BIT_TREE
#undef LZMA_DIRECT_BITS
