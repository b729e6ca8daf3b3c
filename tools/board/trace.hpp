// What trace mode records: the loader's cache operations, barriers and coprocessor-0 writes, in
// the order executed, and a compact form of them for reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::board {

enum class TraceKind {
  cache,  // `op` is the cache operation, `address` the effective address, `value` the
          // last word of its line at that moment
  sync,   // `op` is the sync type (0 for a plain sync)
  ehb,
  cp0_write,          // mtc0: `reg`, `select` and the `value` written
  interrupt_control,  // di (op 0) or ei (op 1), which write Status; `value` is Status before
};

// One recorded instruction; `pc` is where it was executed.
struct TraceEntry {
  TraceKind kind = TraceKind::sync;
  std::uint32_t pc = 0;
  std::uint32_t op = 0;
  std::uint32_t address = 0;
  std::uint32_t reg = 0;
  std::uint32_t select = 0;
  std::uint32_t value = 0;
  std::uint32_t console_size = 0;  // bytes that the UART had sent by then
};

// The two passes over the largest image and the largest kernel make 3.1 million entries.
inline constexpr std::size_t most_trace_entries = std::size_t{1} << 22;

// A run of the compact form: either one entry as recorded, or a cache pass: `lines` consecutive
// 32-byte lines from `first_line` to `last_line`, each given Hit_Writeback_Inv_D and then
// Hit_Invalidate_I at the same address.
struct TraceRun {
  bool cache_pass = false;
  TraceEntry entry;  // the single entry, or the pass's first D operation
  std::uint32_t first_line = 0;
  std::uint32_t last_line = 0;
  std::uint64_t lines = 0;
};

// Folds every maximal sequence of D-then-I line pairs at ascending 32-byte steps into one run;
// any other entry stays a run of its own, in order.
std::vector<TraceRun> summarise_trace(const std::vector<TraceEntry>& entries);

// One line of text for an entry, e.g. "mtc0 Cause = 0x00000000 (pc 0x80060008)".
std::string describe(const TraceEntry& entry);

// One line of text for a run.
std::string describe(const TraceRun& run);

// Name of a coprocessor-0 register by number and select ("Status", "Config", or "$12,0").
std::string cp0_name(std::uint32_t reg, std::uint32_t select);

}  // namespace dravlin::board
