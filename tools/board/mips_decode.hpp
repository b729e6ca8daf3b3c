// The handful of MIPS32 instruction forms that the board recognises: the control instructions
// that trace mode records and the branches to themselves that mark a halt.
#pragma once

#include <cstdint>

namespace dravlin::board {

// True for an unconditional branch or jump whose target is its own address `pc`:
// `b .` (beq r, r, -1), `bal .`/`bgez $0, .` and `j .`. Such a loop never ends on its own.
constexpr bool is_branch_to_self(std::uint32_t word, std::uint32_t pc) {
  const std::uint32_t opcode = word >> 26;
  const std::uint32_t rs = (word >> 21) & 31;
  const std::uint32_t rt = (word >> 16) & 31;
  const bool offset_minus_one = (word & 0xffff) == 0xffff;
  if (opcode == 4) return rs == rt && offset_minus_one;                          // beq r, r
  if (opcode == 1) return rs == 0 && (rt == 1 || rt == 17) && offset_minus_one;  // bgez(al) $0
  if (opcode == 2) return (((pc + 4) & 0xf0000000) | ((word & 0x03ffffff) << 2)) == pc;  // j
  return false;
}

// `cache op, offset(base)`.
constexpr bool is_cache(std::uint32_t word) {
  return word >> 26 == 0x2f;
}
constexpr std::uint32_t cache_op(std::uint32_t word) {
  return (word >> 16) & 31;
}
constexpr std::uint32_t base_register(std::uint32_t word) {
  return (word >> 21) & 31;
}
constexpr std::uint32_t offset16(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int16_t>(word & 0xffff));
}

// `sync stype`.
constexpr bool is_sync(std::uint32_t word) {
  return (word & 0xfc1ff83f) == 0x0000000f;
}

// `ehb` (sll $0, $0, 3).
constexpr bool is_ehb(std::uint32_t word) {
  return word == 0x000000c0;
}

// `mtc0 rt, rd, sel`.
constexpr bool is_mtc0(std::uint32_t word) {
  return (word & 0xffe007f8) == 0x40800000;
}
constexpr std::uint32_t rt_register(std::uint32_t word) {
  return (word >> 16) & 31;
}
constexpr std::uint32_t rd_register(std::uint32_t word) {
  return (word >> 11) & 31;
}
constexpr std::uint32_t cp0_select(std::uint32_t word) {
  return word & 7;
}

// `di rt` and `ei rt`: they write Status too.
constexpr bool is_di_or_ei(std::uint32_t word) {
  return (word & 0xffe0ffdf) == 0x41606000;
}
constexpr bool is_ei(std::uint32_t word) {
  return (word & 0x20) != 0;
}

// Any instruction that trace mode records.
constexpr bool is_traced(std::uint32_t word) {
  return is_cache(word) || is_sync(word) || is_ehb(word) || is_mtc0(word) || is_di_or_ei(word);
}

// `wait`, with any implementation-defined code.
constexpr bool is_wait(std::uint32_t word) {
  return (word & 0xfe00003f) == 0x42000020;
}

// The direction and width of a load or store instruction; `size` 0 for anything else.
struct MemoryAccess {
  bool store = false;
  unsigned size = 0;
};
constexpr MemoryAccess memory_access(std::uint32_t word) {
  switch (word >> 26) {
    case 0x20:
    case 0x24:
      return {false, 1};  // lb, lbu
    case 0x21:
    case 0x25:
      return {false, 2};  // lh, lhu
    case 0x23:
    case 0x30:
      return {false, 4};  // lw, ll
    case 0x28:
      return {true, 1};  // sb
    case 0x29:
      return {true, 2};  // sh
    case 0x2b:
    case 0x38:
      return {true, 4};  // sw, sc
    default:
      return {};
  }
}

// Cache operations by the names the loader uses.
inline constexpr std::uint32_t hit_writeback_inv_d = 0x15;
inline constexpr std::uint32_t hit_invalidate_i = 0x10;

}  // namespace dravlin::board
