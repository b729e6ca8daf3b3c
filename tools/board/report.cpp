#include "tools/board/report.hpp"

#include <cstdio>

#include "tools/board/uart.hpp"

namespace dravlin::board {
namespace {

std::string quoted_hex(std::uint32_t value) {
  std::string out(1, '"');
  out += hex32(value);
  out += '"';
  return out;
}

std::string registers_json(const Registers& registers) {
  std::string out = "{";
  for (unsigned n = 0; n < 32; ++n) {
    out += std::string("\"") + gpr_name(n) + "\": " + quoted_hex(registers.gpr[n]) + ", ";
  }
  out += "\"pc\": " + quoted_hex(registers.pc) + ", \"status\": " + quoted_hex(registers.status) +
         ", \"config\": " + quoted_hex(registers.config) +
         ", \"cause\": " + quoted_hex(registers.cause) + "}";
  return out;
}

const char* kind_name(TraceKind kind) {
  switch (kind) {
    case TraceKind::cache:
      return "cache";
    case TraceKind::sync:
      return "sync";
    case TraceKind::ehb:
      return "ehb";
    case TraceKind::cp0_write:
      return "mtc0";
    case TraceKind::interrupt_control:
      return "di-ei";
  }
  return "?";
}

std::string entry_json(const TraceEntry& entry) {
  std::string out =
      "{\"what\": \"" + std::string(kind_name(entry.kind)) + "\", \"pc\": " + quoted_hex(entry.pc);
  switch (entry.kind) {
    case TraceKind::cache:
      out +=
          ", \"op\": " + std::to_string(entry.op) + ", \"address\": " + quoted_hex(entry.address);
      break;
    case TraceKind::sync:
      out += ", \"stype\": " + std::to_string(entry.op);
      break;
    case TraceKind::ehb:
      break;
    case TraceKind::cp0_write:
      out += ", \"register\": \"" + cp0_name(entry.reg, entry.select) +
             "\", \"number\": " + std::to_string(entry.reg) +
             ", \"select\": " + std::to_string(entry.select) +
             ", \"value\": " + quoted_hex(entry.value);
      break;
    case TraceKind::interrupt_control:
      out += std::string(", \"op\": \"") + (entry.op ? "ei" : "di") +
             "\", \"status_before\": " + quoted_hex(entry.value);
      break;
  }
  return out + "}";
}

std::string run_json(const TraceRun& run) {
  if (!run.cache_pass) return entry_json(run.entry);
  return "{\"what\": \"cache-pass\", \"ops\": [\"Hit_Writeback_Inv_D\", \"Hit_Invalidate_I\"], "
         "\"first\": " +
         quoted_hex(run.first_line) + ", \"last\": " + quoted_hex(run.last_line) +
         ", \"lines\": " + std::to_string(run.lines) + ", \"pc\": " + quoted_hex(run.entry.pc) +
         "}";
}

std::string map_json(const MemoryMap& map) {
  const std::pair<const char*, const AddressRange*> regions[] = {
      {"loaded", &map.loaded},
      {"link_image", &map.link_image},
      {"gap", &map.gap},
      {"static_data", &map.static_data},
      {"stack", &map.stack},
      {"workspace", &map.workspace},
      {"kernel_output", &map.kernel_output}};
  std::string out = "{";
  for (const auto& [name, range] : regions) {
    out += std::string("\"") + name + "\": [" +
           quoted_hex(static_cast<std::uint32_t>(range->begin)) + ", " +
           quoted_hex(static_cast<std::uint32_t>(range->end)) + "], ";
  }
  return out + "\"copies\": " + (map.copies ? "true" : "false") + "}";
}

template <class T, class F>
std::string json_list(const std::vector<T>& items, F&& each) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += each(items[i]);
  }
  return out + "]";
}

std::string registers_text(const Registers& registers) {
  std::string out;
  char cell[32];
  for (unsigned n = 0; n < 32; ++n) {
    std::snprintf(cell, sizeof cell, "  %-4s %08x", gpr_name(n), registers.gpr[n]);
    out += cell;
    if (n % 4 == 3) out += "\n";
  }
  std::snprintf(cell, sizeof cell, "  pc   %08x", registers.pc);
  out += cell;
  out += "  Status " + hex32(registers.status) + "  Config " + hex32(registers.config) +
         "  Cause " + hex32(registers.cause) + "\n";
  return out;
}

// A control or non-ASCII byte written by `format` (a printf format taking the byte).
std::string escaped(const char* format, unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, format, c);
  return text;
}

// The console as lines, with carriage returns and other control bytes made visible.
std::string console_text(const std::string& console) {
  std::string out = "  | ";
  for (std::size_t i = 0; i < console.size(); ++i) {
    const auto c = static_cast<unsigned char>(console[i]);
    if (c == '\n') {
      const bool cr = i + 1 < console.size() && console[i + 1] == '\r';
      out += cr ? "\\n\\r\n  | " : "\\n\n  | ";
      i += cr ? 1 : 0;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      out += escaped("\\x%02x", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\n";
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      out += escaped("\\u%04x", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string json_report(const BoardResult& result, const ReportOptions& options) {
  std::string out = "{";
  out += "\"outcome\": \"" + std::string(outcome_name(result.outcome)) + "\"";
  out += ", \"ended\": \"" + std::string(outcome_name(result.ended)) + "\"";
  out += ", \"detail\": " + json_string(result.detail);
  out += ", \"console\": " + json_string(result.console);
  out += ", \"instructions\": " + std::to_string(result.instructions);
  out += ", \"seconds\": " + std::to_string(result.seconds);
  out += ", \"registers\": " + registers_json(result.registers);
  out += ", \"violations\": " + json_list(result.violations, json_string);
  out += ", \"memory_map\": " + map_json(result.memory_map);
  if (!result.trace.empty() || options.full_trace) {
    out += ", \"trace\": " + json_list(summarise_trace(result.trace), run_json);
    out += ", \"trace_entries\": " + std::to_string(result.trace.size());
  }
  if (options.full_trace) out += ", \"trace_full\": " + json_list(result.trace, entry_json);
  if (result.kernel_ran) {
    out += ", \"kernel\": {\"outcome\": \"" + std::string(outcome_name(result.kernel_outcome)) +
           "\", \"detail\": " + json_string(result.kernel_detail) +
           ", \"instructions\": " + std::to_string(result.kernel_instructions) +
           ", \"console_from\": " + std::to_string(result.console_at_hand_off) +
           ", \"console\": " + json_string(result.console.substr(result.console_at_hand_off)) +
           ", \"registers\": " + registers_json(result.final_registers) + "}";
  }
  return out + "}\n";
}

std::string text_report(const BoardResult& result, const ReportOptions& options) {
  std::string out;
  out += "outcome: " + std::string(outcome_name(result.outcome)) + "\n";
  out += "  " + result.detail + "\n";
  char speed[96];
  const std::uint64_t all = result.instructions + result.kernel_instructions;
  std::snprintf(speed, sizeof speed, " (%.3f s of emulation, %.1f million instructions/s)",
                result.seconds,
                result.seconds > 0 ? static_cast<double>(all) / result.seconds / 1e6 : 0.0);
  out += "instructions: " + std::to_string(result.instructions) + speed + "\n";
  out += "console (" + std::to_string(result.console.size()) + " bytes):\n";
  out += console_text(result.console.substr(
      0, result.kernel_ran ? result.console_at_hand_off : result.console.size()));
  out += result.outcome == Outcome::handed_off || result.ended == Outcome::handed_off
             ? "registers at the kernel's first instruction:\n"
             : "registers at the end:\n";
  out += registers_text(result.registers);
  if (result.violations.empty()) {
    out += "violations: none\n";
  } else {
    out += "violations (" + std::to_string(result.violations.size()) + "):\n";
    for (const std::string& sentence : result.violations) out += "  - " + sentence + "\n";
  }
  if (!result.trace.empty()) {
    out += "trace (" + std::to_string(result.trace.size()) + " entries):\n";
    if (options.full_trace) {
      for (const TraceEntry& entry : result.trace) out += "  " + describe(entry) + "\n";
    } else {
      for (const TraceRun& run : summarise_trace(result.trace)) out += "  " + describe(run) + "\n";
    }
  }
  if (result.kernel_ran) {
    out += "kernel: " + std::string(outcome_name(result.kernel_outcome)) + " after " +
           std::to_string(result.kernel_instructions) + " instructions\n  " + result.kernel_detail +
           "\n";
    out += "kernel console:\n" + console_text(result.console.substr(result.console_at_hand_off));
    out += "registers at the end:\n" + registers_text(result.final_registers);
  }
  return out;
}

}  // namespace dravlin::board
