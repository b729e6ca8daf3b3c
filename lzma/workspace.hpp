// Where each group of probability cells lies in the workspace, in cells from its first cell.
#pragma once

#include <cstdint>

namespace lzma_cells {

constexpr std::uint32_t IsMatch = 0;         // + 16 * state + posState
constexpr std::uint32_t IsRep = 192;         // + state
constexpr std::uint32_t IsRepG0 = 204;       // + state
constexpr std::uint32_t IsRepG1 = 216;       // + state
constexpr std::uint32_t IsRepG2 = 228;       // + state
constexpr std::uint32_t IsRep0Long = 240;    // + 16 * state + posState
constexpr std::uint32_t PosSlot = 432;       // four 6-bit trees, + 64 * lenState
constexpr std::uint32_t SpecPos = 688;       // reverse trees of slots 4-13, packed
constexpr std::uint32_t Align = 802;         // one 4-bit reverse tree
constexpr std::uint32_t LenCoder = 818;      // length coder of simple matches
constexpr std::uint32_t RepLenCoder = 1332;  // length coder of repeated matches
constexpr std::uint32_t Literal = 1846;      // 768 cells per literal context

// Offsets inside a length coder.
constexpr std::uint32_t LenChoice = 0;
constexpr std::uint32_t LenChoice2 = 1;
constexpr std::uint32_t LenLow = 2;     // sixteen 3-bit trees, + 8 * posState
constexpr std::uint32_t LenMid = 130;   // sixteen 3-bit trees, + 8 * posState
constexpr std::uint32_t LenHigh = 258;  // one 8-bit tree

constexpr std::uint32_t per_literal_context = 768;

// Cells that a stream with these literal parameters needs: 1846 + (768 << (lc + lp)).
constexpr std::uint32_t workspace_cells(std::uint32_t lc, std::uint32_t lp) {
  return Literal + (per_literal_context << (lc + lp));
}

}  // namespace lzma_cells
