// Trace mode's recorder of the loader's cache operations, barriers and coprocessor-0 writes.
#pragma once

#include "tools/board/previous_stage.hpp"
#include "tools/board/run_log.hpp"
#include "tools/board/uart.hpp"

namespace dravlin::board {

// From now on, up to the hand-off, each such instruction of the image's code (which ends at
// `stream_start`, if known) is appended to `trace`. One more than most_trace_entries stops the run
// with Outcome::budget. Throws BoardError when there are too many such words to watch.
void record_trace(Engine& engine, RunLog& log, const Uart& uart, const LoadedImage& image,
                  std::optional<std::uint32_t> stream_start, std::vector<TraceEntry>& trace);

}  // namespace dravlin::board
