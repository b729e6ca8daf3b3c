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

#include "tools/board/memory_map.hpp"
#include "tools/board/trace.hpp"

namespace dravlin::board {

inline constexpr std::uint32_t kernel_entry = 0x80060000;  // the kernel output area
inline constexpr std::uint32_t link_address = 0x81800000;
inline constexpr std::uint32_t default_status = 0x0040ff1f;  // BEV, IM7-0, KSU, ERL, EXL, IE
inline constexpr std::array<std::uint32_t, 4> default_arguments = {0xa0a0a0a0, 0xa1a1a1a1,
                                                                   0xa2a2a2a2, 0xa3a3a3a3};
// Every register the previous stage seeds but a0-a3 starts as 0x5eed0000 | n << 8 | n.
constexpr std::uint32_t seed_pattern(unsigned reg) {
  return 0x5eed0000 | reg << 8 | reg;
}
// Every word of RAM outside the loaded image; as an instruction it is a reserved one.
inline constexpr std::uint32_t ram_fill_pattern = 0xfeedf00d;
inline constexpr std::uint64_t default_budget = 4'000'000'000;

// Thrown when the board cannot run at all: an unreadable or malformed image, an image that does
// not fit RAM, a setting the processor model cannot take. The message says what to change.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ImageForm { automatic, raw, elf };  // automatic: ELF when it has the ELF magic

// The loader's link-time values. Any that is unknown is derived from the image by the layout
// rules (image end = link address + image size, static data at the next multiple of 32, 32
// bytes of it, 8 KiB of stack); `boot_main` and `stream_start` have no such rule.
struct LinkValues {
  std::optional<std::uint32_t> startup, boot_main, stream_start, image_end, static_data_start,
      static_data_end, stack_top;
};

// Reads the values above from the symbol table of the linked loader (loader-linked.elf).
// Throws BoardError when the file cannot be read or is no ELF file.
LinkValues read_link_values(const std::string& linked_elf_path);

struct BoardConfig {
  std::vector<std::uint8_t> image;  // raw image or ELF file, as read from disk
  ImageForm form = ImageForm::automatic;
  std::uint32_t load_address = kernel_entry;  // raw images only; KSEG0 or KSEG1, word-aligned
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

enum class Outcome { handed_off, halted, violation, exception, budget };

// The report's name of an outcome: "handed-off", "halted", "violation", "exception", "budget".
const char* outcome_name(Outcome outcome);

// The program's exit status for an outcome: 0 for a hand-off, 2 to 5 for the others (1 is
// left for errors of the board itself).
int exit_status(Outcome outcome);

// General registers in hardware order (zero, at, v0, ... ra), the pc and three CP0 registers.
struct Registers {
  std::array<std::uint32_t, 32> gpr{};
  std::uint32_t pc = 0;
  std::uint32_t status = 0;
  std::uint32_t config = 0;
  std::uint32_t cause = 0;
};

// The conventional name of general register `n` ("zero", "at", "v0", ..., "fp", "ra").
const char* gpr_name(unsigned n);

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
  // The eight words of the static data block as boot_main found them at its first instruction
  // (empty when boot_main was never reached or its address is unknown).
  std::vector<std::uint32_t> static_data_at_boot_main;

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
