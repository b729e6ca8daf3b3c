/*
 * Builds one JSON object from a BoardResult and returns it as a single line. The fields of the run
 * come first; the trace, the full trace and the kernel's part are appended only when they apply,
 * so a reader must test for those keys. Addresses and register contents become hex strings, while
 * counts stay numbers. The object type keeps its keys in the order of insertion, so the order of
 * the statements is the order of the output.
 */
#include <nlohmann/json.hpp>

#include "tools/board/report.hpp"
#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

using Json = nlohmann::ordered_json;

// JSON strings are Unicode: each byte becomes the code point of its value.
std::string latin1(const std::string& bytes) {
  std::string utf8;
  for (const unsigned char c : bytes) {
    // From 0x80 up a byte takes two in UTF-8: 0xe9 becomes 0xc3 (0xc0 | 3) and 0xa9 (bit 6
    // cleared). Raw high bytes would be invalid UTF-8, on which dump() throws.
    if (c >= 0x80) utf8 += static_cast<char>(0xc0 | c >> 6);
    utf8 += static_cast<char>(c >= 0x80 ? c & 0xbf : c);
  }
  return utf8;
}

Json registers_json(const Registers& registers) {
  Json out;
  for (unsigned n = 0; n < 32; ++n) out[gpr_name(n)] = hex(registers.gpr[n]);
  out["pc"] = hex(registers.pc);
  out["status"] = hex(registers.status);
  out["config"] = hex(registers.config);
  out["cause"] = hex(registers.cause);
  return out;
}

Json entry_json(const TraceEntry& entry) {
  const std::string pc = hex(entry.pc);
  switch (entry.kind) {
    case TraceKind::cache:
      return {{"what", "cache"}, {"pc", pc}, {"op", entry.op}, {"address", hex(entry.address)}};
    case TraceKind::sync:
      return {{"what", "sync"}, {"pc", pc}, {"stype", entry.op}};
    case TraceKind::ehb:
      return {{"what", "ehb"}, {"pc", pc}};
    case TraceKind::cp0_write:
      return {{"what", "mtc0"},
              {"pc", pc},
              {"register", cp0_name(entry.reg, entry.select)},
              {"number", entry.reg},
              {"select", entry.select},
              {"value", hex(entry.value)}};
    // Leaves the switch for the return below it, where `op` tells ei (nonzero) from di and `value`
    // is the Status from before.
    case TraceKind::interrupt_control:
      break;
  }
  return {{"what", "di-ei"},
          {"pc", pc},
          {"op", entry.op ? "ei" : "di"},
          {"status_before", hex(entry.value)}};
}

Json run_json(const TraceRun& run) {
  if (!run.cache_pass) return entry_json(run.entry);
  return {{"what", "cache-pass"},
          {"ops", Json::array({"Hit_Writeback_Inv_D", "Hit_Invalidate_I"})},
          {"first", hex(run.first_line)},
          {"last", hex(run.last_line)},
          {"lines", run.lines},
          {"pc", hex(run.entry.pc)}};
}

Json map_json(const MemoryMap& map) {
  const auto range = [](const AddressRange& r) {
    return Json::array(
        {hex(static_cast<std::uint32_t>(r.begin)), hex(static_cast<std::uint32_t>(r.end))});
  };
  return {{"loaded", range(map.loaded)},
          {"link_image", range(map.link_image)},
          {"gap", range(map.gap)},
          {"static_data", range(map.static_data)},
          {"stack", range(map.stack)},
          {"workspace", range(map.workspace)},
          {"kernel_output", range(map.kernel_output)},
          {"copies", map.copies}};
}

}  // namespace

std::string json_report(const BoardResult& result, const ReportOptions& options) {
  Json out = {{"outcome", outcome_name(result.outcome)},
              {"ended", outcome_name(result.ended)},
              {"detail", result.detail},
              {"console", latin1(result.console)},
              {"instructions", result.instructions},
              {"seconds", result.seconds},
              {"registers", registers_json(result.registers)},
              {"violations", result.violations},
              {"memory_map", map_json(result.memory_map)}};
  // An empty trace leaves both keys out, unless the full trace was asked for; then they appear as
  // [] and 0.
  if (!result.trace.empty() || options.full_trace) {
    // This reference holds only until `out` gets another key, because ordered_json keeps its
    // members in a vector. The entry count is therefore added after the loop.
    Json& runs = out["trace"] = Json::array();
    for (const TraceRun& run : summarise_trace(result.trace)) runs.push_back(run_json(run));
    out["trace_entries"] = result.trace.size();
  }
  if (options.full_trace) {
    Json& entries = out["trace_full"] = Json::array();
    for (const TraceEntry& entry : result.trace) entries.push_back(entry_json(entry));
  }
  if (result.kernel_ran) {
    // The offset counts bytes, so the console is cut before latin1 makes two bytes of a high one.
    // It also fits the JSON string, where each byte is one code point.
    out["kernel"] = {{"outcome", outcome_name(result.kernel_outcome)},
                     {"detail", result.kernel_detail},
                     {"instructions", result.kernel_instructions},
                     {"console_from", result.console_at_hand_off},
                     {"console", latin1(result.console.substr(result.console_at_hand_off))},
                     {"registers", registers_json(result.final_registers)}};
  }
  return out.dump(-1, ' ', /*ensure_ascii=*/true) + "\n";
}

}  // namespace dravlin::board
