// The board's two report forms: text for people and one JSON object for scripts.
#pragma once

#include <string>

#include "tools/board/board.hpp"

namespace dravlin::board {

struct ReportOptions {
  bool full_trace = false;  // every trace entry, not only the compact runs
};

// One JSON object (see --help of dravlin-board for its fields), ending in a line feed. Strings
// carry console bytes as the code points U+0000-U+00FF, so decoding as Latin-1 gives the bytes.
std::string json_report(const BoardResult& result, const ReportOptions& options);

// A readable report: outcome, console, counts, registers, violations and the trace.
std::string text_report(const BoardResult& result, const ReportOptions& options);

// `text` as a JSON string literal, quotes included, with every byte below 0x20 and from 0x7f
// up escaped as \u00XX.
std::string json_string(const std::string& text);

}  // namespace dravlin::board
