// The board: a big-endian MIPS32r2 processor (Unicorn's 24Kc) with RAM from physical 0, the
// SoC's UART, and a previous boot stage that loads an image and enters it. `run_board` runs one
// image from its first instruction to the kernel's entry, a halt, a violation, an exception or
// the instruction budget, and reports what happened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/board/link_values.hpp"
#include "tools/board/memory_map.hpp"
#include "tools/board/trace.hpp"

namespace dravlin::board {

inline constexpr std::uint32_t kernel_entry = 0x80060000;  // the kernel output area
inline constexpr std::uint32_t link_address = 0x81800000;
inline constexpr std::uint32_t most_kernel_bytes = link_address - kernel_entry;
inline constexpr std::uint32_t most_ram_mib = 384;           // the UART lies above
inline constexpr std::uint32_t default_status = 0x0040ff1f;  // BEV, IM7-0, KSU, ERL, EXL, IE
inline constexpr std::array<std::uint32_t, 4> default_arguments = {0xa0a0a0a0, 0xa1a1a1a1,
                                                                   0xa2a2a2a2, 0xa3a3a3a3};
// Every register the previous stage seeds but a0-a3 starts as 0x5eed0000 | n << 8 | n.
constexpr std::uint32_t seed_pattern(unsigned reg) {
  return 0x5eed0000 | reg << 8 | reg;
}
// Every word of RAM outside the loaded image; as an instruction it is a reserved one.
inline constexpr std::uint32_t ram_fill_pattern = 0xfeedf00d;
// Over 600 instructions for each byte of the largest kernel. An incompressible byte takes under
// 200, and one of the costliest step, a two-byte match from far back, under 400.
inline constexpr std::uint64_t default_budget = 16'000'000'000;

// Thrown when the board cannot run at all: an unreadable or malformed image, an image that does
// not fit RAM, a setting the processor model cannot take. The message says what to change.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ImageForm { automatic, raw, elf };  // automatic: ELF when it has the ELF magic

// One run: the image, the previous stage's settings, and what to watch and keep.
struct BoardConfig {
  std::vector<std::uint8_t> image;  // raw image or ELF file, as read from disk
  ImageForm form = ImageForm::automatic;
  // For a raw image only: word-aligned, in KSEG0 or KSEG1; kernel_entry unless given.
  std::optional<std::uint32_t> load_address;
  std::uint32_t ram_mib = 64;
  std::array<std::uint32_t, 4> arguments = default_arguments;  // a0-a3 at entry
  std::uint32_t status = default_status;
  std::optional<std::uint32_t> config;    // unset: the processor's own (K0 = 2)
  std::uint64_t budget = default_budget;  // instructions; the run stops when it would pass it
  std::uint32_t thre_busy_loads = 1;      // LSR loads that see THRE clear after each THR store
  LinkValues link;
  bool trace = false;                    // record cache/sync/ehb/CP0 writes and guard memory
  bool continue_after_hand_off = false;  // let the kernel run (until halt, exception, budget)
  bool capture_kernel = false;           // copy the kernel output area at hand-off (or end)
  bool capture_ram = false;              // copy the whole RAM at hand-off (or end)
};

// How a run ends.
enum class Outcome { handed_off, halted, violation, exception, budget };

// General registers in hardware order (zero, at, v0, ... ra), the pc and three CP0 registers.
struct Registers {
  std::array<std::uint32_t, 32> gpr{};
  std::uint32_t pc = 0;
  std::uint32_t status = 0;
  std::uint32_t config = 0;
  std::uint32_t cause = 0;
};

// What boot_main found at its first instruction.
struct BootMainEntry {
  std::array<std::uint32_t, 32> gpr{};
  std::array<std::uint32_t, 8> static_data{};
};

// Everything that is known of a run once it has ended.
struct BoardResult {
  // How the loader's run ended. "violation" whenever a violation was seen before the end (the
  // memory guard stops the run at once; UART misuse lets it run on to its natural end).
  Outcome outcome = Outcome::budget;
  Outcome ended = Outcome::budget;  // how the run stopped, violations aside
  std::string console;              // every byte sent through THR, in order
  // From entry to the end: up to the kernel's first instruction (exclusive) after a hand-off,
  // up to the halt loop, exactly at most the budget; after an exception other than a system
  // call only the blocks before the one that faulted.
  std::uint64_t instructions = 0;
  Registers registers;  // at the end; after a hand-off, at the kernel's first instruction
  std::vector<std::string> violations;
  double seconds = 0;    // wall time spent emulating, both phases
  MemoryMap memory_map;  // the regions the run was judged by (trace mode guards them)
  std::string detail;    // one sentence on how the run ended (the exception, the halt's pc, ...)
  std::vector<TraceEntry> trace;     // trace mode, the loader's part only
  std::vector<std::uint8_t> kernel;  // capture_kernel: the kernel output area as decoded
  std::vector<std::uint8_t> ram;     // capture_ram: physical RAM from 0, as the loader left it
  // The loader's own `kernel_size`; empty when it was never set or the map does not lead to it.
  std::optional<std::uint32_t> kernel_size;
  // Empty when boot_main was never reached or its address is unknown.
  std::optional<BootMainEntry> at_boot_main;

  // With continue_after_hand_off, after a hand-off:
  bool kernel_ran = false;
  Outcome kernel_outcome = Outcome::budget;
  std::string kernel_detail;
  std::uint64_t kernel_instructions = 0;
  std::size_t console_at_hand_off = 0;  // bytes of `console` sent before the kernel ran
  Registers final_registers;
};

// Runs the configured image. Never hangs: every run ends within `budget` instructions. Throws
// BoardError when the board cannot be set up (see there).
BoardResult run_board(const BoardConfig& config);

}  // namespace dravlin::board
