/*
 * Turns recorded trace entries into text for reports. summarise_trace walks the entries once, in
 * the order given, and folds neighbouring D-then-I pairs into cache passes; describe then gives
 * each run one line, handing a run that is no pass to the overload for single entries. Nothing
 * here keeps state between calls. Folding loses no operation from the count: an entry is either
 * its own run or half of a line counted in a pass.
 */
#include "tools/board/trace.hpp"

#include "tools/board/mips_decode.hpp"
#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

// Must stay a power of two, since line addresses are found by masking with line_size - 1.
constexpr std::uint32_t line_size = 32;

bool is_cache_op(const TraceEntry& entry, std::uint32_t op) {
  return entry.kind == TraceKind::cache && entry.op == op;
}

// The pair at `i` is a D operation followed by an I operation on the same line.
bool is_line_pair(const std::vector<TraceEntry>& entries, std::size_t i) {
  // The size check comes first and keeps entries[i + 1] in range, also when `i` is already past
  // the last entry. Comparing masked addresses lets the two operations name different bytes of one
  // line, such as 0x80060004 and 0x8006001c.
  return i + 1 < entries.size() && is_cache_op(entries[i], hit_writeback_inv_d) &&
         is_cache_op(entries[i + 1], hit_invalidate_i) &&
         (entries[i].address & ~(line_size - 1)) == (entries[i + 1].address & ~(line_size - 1));
}

std::string cache_op_name(std::uint32_t op) {
  if (op == hit_writeback_inv_d) return "Hit_Writeback_Inv_D";
  if (op == hit_invalidate_i) return "Hit_Invalidate_I";
  return "op " + std::to_string(op);
}

}  // namespace

std::vector<TraceRun> summarise_trace(const std::vector<TraceEntry>& entries) {
  std::vector<TraceRun> runs;
  std::size_t i = 0;
  while (i < entries.size()) {
    if (!is_line_pair(entries, i)) {
      runs.push_back(TraceRun{.entry = entries[i]});
      ++i;
      continue;
    }
    TraceRun run{.cache_pass = true, .entry = entries[i]};
    run.first_line = entries[i].address & ~(line_size - 1);
    run.last_line = run.first_line;
    run.lines = 1;
    i += 2;
    // Only the line exactly 32 bytes on extends the pass. After pairs at 0x80060000 and
    // 0x80060020, one at 0x80060060 is left unconsumed and opens a new run in the outer loop.
    while (is_line_pair(entries, i) &&
           (entries[i].address & ~(line_size - 1)) == run.last_line + line_size) {
      run.last_line += line_size;
      ++run.lines;
      i += 2;
    }
    runs.push_back(run);
  }
  return runs;
}

std::string cp0_name(std::uint32_t reg, std::uint32_t select) {
  // The same number with another select is a different register, so it gets the numeric form, such
  // as $16,1.
  if (select == 0) {
    switch (reg) {
      case 9:
        return "Count";
      case 11:
        return "Compare";
      case 12:
        return "Status";
      case 13:
        return "Cause";
      case 14:
        return "EPC";
      case 16:
        return "Config";
      case 18:
        return "WatchLo";
      case 19:
        return "WatchHi";
      default:
        break;
    }
  }
  return std::string("$") + std::to_string(reg) + "," + std::to_string(select);
}

std::string describe(const TraceEntry& entry) {
  std::string text;
  switch (entry.kind) {
    case TraceKind::cache:
      text = "cache " + cache_op_name(entry.op) + " at " + hex(entry.address);
      break;
    case TraceKind::sync:
      text = entry.op == 0 ? "sync" : "sync " + std::to_string(entry.op);
      break;
    case TraceKind::ehb:
      text = "ehb";
      break;
    case TraceKind::cp0_write:
      text = "mtc0 " + cp0_name(entry.reg, entry.select) + " = " + hex(entry.value);
      break;
    case TraceKind::interrupt_control:
      text = std::string(entry.op ? "ei" : "di") + " (Status was " + hex(entry.value) + ")";
      break;
  }
  return text + " (pc " + hex(entry.pc) + ")";
}

std::string describe(const TraceRun& run) {
  if (!run.cache_pass) return describe(run.entry);
  return "cache pass, " + std::to_string(run.lines) + " lines D then I from " +
         hex(run.first_line) + " to " + hex(run.last_line);
}

}  // namespace dravlin::board
