// Exceptions and bus errors: the board has no vectors, so each ends the run.
#pragma once

#include "tools/board/run_log.hpp"

namespace dravlin::board {

// From now on a fault stops the run with Outcome::exception and a sentence that names it.
void watch_faults(Engine& engine, RunLog& log);

}  // namespace dravlin::board
