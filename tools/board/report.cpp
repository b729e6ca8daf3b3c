/*
 * Renders a finished BoardResult as text and as an exit status, without changing it. Two fields
 * tell how the loader's run went: `ended` is how it stopped, while `outcome` is the verdict and
 * can be a violation even when the run went on to a halt or the hand-off. What the kernel did
 * after the hand-off sits in separate fields, read when kernel_ran is set. The console is a single
 * string for both, and console_at_hand_off is where the kernel's part begins.
 */
#include "tools/board/report.hpp"

#include <cstdio>

#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

std::string registers_text(const Registers& registers) {
  std::string out;
  char cell[32];
  for (unsigned n = 0; n < 32; ++n) {
    std::snprintf(cell, sizeof cell, "  %-4s %08x", gpr_name(n), registers.gpr[n]);
    out += cell;
    // Breaks the line after registers 3, 7 and so on up to 31, so the pc starts a fresh line.
    if (n % 4 == 3) out += "\n";
  }
  std::snprintf(cell, sizeof cell, "  pc   %08x", registers.pc);
  out += cell;
  out += "  Status " + hex(registers.status) + "  Config " + hex(registers.config) + "  Cause " +
         hex(registers.cause) + "\n";
  return out;
}

// The console as lines, with carriage returns and other control bytes made visible.
std::string console_text(const std::string& console) {
  std::string out = "  | ";
  for (std::size_t i = 0; i < console.size(); ++i) {
    // Where char is signed, a byte such as 0x80 would be negative and reach hex() sign-extended.
    const auto c = static_cast<unsigned char>(console[i]);
    if (c == '\n') {
      // The pair \n\r is taken as one line end, so "a\n\rb" fills two lines, not three. A carriage
      // return elsewhere is shown but starts no new line.
      const bool cr = i + 1 < console.size() && console[i + 1] == '\r';
      out += cr ? "\\n\\r\n  | " : "\\n\n  | ";
      i += cr ? 1 : 0;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      // hex() puts 0x in front, which substr drops: byte 0x1b becomes \x1b.
      out += "\\x" + hex(c, 2).substr(2);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\n";
}

// A kernel may halt, and a real one runs until the budget ends.
bool kernel_failed(const BoardResult& result) {
  return result.kernel_ran && (result.kernel_outcome == Outcome::violation ||
                               result.kernel_outcome == Outcome::exception);
}

}  // namespace

const char* outcome_name(Outcome outcome) {
  // Indexed by the enumerator's value, so the names must stay in the order in which Outcome
  // declares them. The array in exit_status depends on the same order.
  const char* const names[] = {"handed-off", "halted", "violation", "exception", "budget"};
  return names[static_cast<int>(outcome)];
}

const char* gpr_name(unsigned n) {
  static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
                                        "t0",   "t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                        "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                        "t8",   "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
  return names[n];
}

int exit_status(const BoardResult& result) {
  const int statuses[] = {0, 2, 3, 4, 5};
  // The kernel's outcome counts only when the loader itself got a clean hand-off, so a loader's
  // violation is never hidden by what the kernel did. A kernel that used up the budget leaves the
  // status at 0, while one stopped by an exception gives 4.
  const bool by_kernel = result.outcome == Outcome::handed_off && kernel_failed(result);
  return statuses[static_cast<int>(by_kernel ? result.kernel_outcome : result.outcome)];
}

std::string console_report(const BoardResult& result) {
  std::string out = result.console;
  // Ends an unfinished console line, so that the verdict starts on its own line: "ok" is followed
  // by a line feed and then "-- ".
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += std::string("-- ") + outcome_name(result.outcome) + ": ";
  // Tests `ended` and not `outcome`: a loader that broke a UART rule but still reached the kernel
  // is headed "violation" and yet counted "to the hand-off".
  const bool handed_off = result.ended == Outcome::handed_off;
  if (handed_off && result.kernel_size) {
    out += std::to_string(*result.kernel_size) + " bytes decoded, ";
  }
  out += std::to_string(result.instructions) + " instructions";
  out += handed_off ? " to the hand-off" : ". " + result.detail;
  if (result.kernel_ran) {
    const bool halted = result.kernel_outcome == Outcome::halted;
    out += halted ? ", then the kernel halted after " : ", then the kernel ran ";
    out += std::to_string(result.kernel_instructions) + " instructions";
    if (!halted) out += ". " + result.kernel_detail;
  }
  for (const std::string& sentence : result.violations) out += "\n-- violation: " + sentence;
  return out + "\n";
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
  // Cuts the console at the hand-off when the kernel ran, since the kernel's part is printed
  // further down. Otherwise the whole console belongs here.
  out += console_text(result.console.substr(
      0, result.kernel_ran ? result.console_at_hand_off : result.console.size()));
  // `registers` is the state at the hand-off if the run got that far, even when the kernel ran on;
  // the state after the kernel is in final_registers, printed at the end.
  out += result.ended == Outcome::handed_off ? "registers at the kernel's first instruction:\n"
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
      // The short form prints summarised runs, so its lines can be fewer than the entry count in
      // the heading above.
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
