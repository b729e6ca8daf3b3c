// How the board tells of a run: text for people, one JSON object for scripts, the console alone,
// and the exit status.
#pragma once

#include <string>

#include "tools/board/board.hpp"

namespace dravlin::board {

struct ReportOptions {
  bool full_trace = false;  // every trace entry, not only the compact runs
};

// The report's name of an outcome: "handed-off", "halted", "violation", "exception", "budget".
const char* outcome_name(Outcome outcome);

// The conventional name of general register `n`, 0-31 ("zero", "at", "v0", ..., "fp", "ra").
const char* gpr_name(unsigned n);

// One JSON object (see --help of dravlin-board for its fields), ending in a line feed. Strings
// carry console bytes as the code points U+0000-U+00FF, so encoding as Latin-1 gives the bytes.
std::string json_report(const BoardResult& result, const ReportOptions& options);

// A readable report: outcome, console, counts, registers, violations and the trace.
std::string text_report(const BoardResult& result, const ReportOptions& options);

// What a user at the serial line sees, then how the run ended.
std::string console_report(const BoardResult& result);

// 0 for a hand-off; 2 halted, 3 violation, 4 exception, 5 budget (1 is left for errors of the board
// itself). A kernel that was let run changes a 0 only by a violation or an exception.
int exit_status(const BoardResult& result);

}  // namespace dravlin::board
