// Where each group of probability cells lies in the workspace, in cells from its first cell.
#pragma once

#include <cstdint>

namespace lzma_cells {

constexpr std::uint32_t is_match = 0;          // + 16 * state + posState
constexpr std::uint32_t is_rep = 192;          // + state
constexpr std::uint32_t is_rep_g0 = 204;       // + state
constexpr std::uint32_t is_rep_g1 = 216;       // + state
constexpr std::uint32_t is_rep_g2 = 228;       // + state
constexpr std::uint32_t is_rep0_long = 240;    // + 16 * state + posState
constexpr std::uint32_t pos_slot = 432;        // four 6-bit trees, + 64 * lenState
constexpr std::uint32_t spec_pos = 688;        // reverse trees of slots 4-13, packed
constexpr std::uint32_t align = 802;           // one 4-bit reverse tree
constexpr std::uint32_t len_coder = 818;       // length coder of simple matches
constexpr std::uint32_t rep_len_coder = 1332;  // length coder of repeated matches
constexpr std::uint32_t literal = 1846;        // 768 cells per literal context

// Offsets inside a length coder.
constexpr std::uint32_t len_choice = 0;
constexpr std::uint32_t len_choice2 = 1;
constexpr std::uint32_t len_low = 2;     // sixteen 3-bit trees, + 8 * posState
constexpr std::uint32_t len_mid = 130;   // sixteen 3-bit trees, + 8 * posState
constexpr std::uint32_t len_high = 258;  // one 8-bit tree

constexpr std::uint32_t per_literal_context = 768;

// Cells that a stream with these literal parameters needs: 1846 + (768 << (lc + lp)).
constexpr std::uint32_t workspace_cells(std::uint32_t lc, std::uint32_t lp) {
  return literal + (per_literal_context << (lc + lp));
}

}  // namespace lzma_cells
