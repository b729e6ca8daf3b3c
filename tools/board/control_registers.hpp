// Unicorn's API reaches Status but neither Config nor Cause, so the board executes mfc0 and mtc0
// itself, on a page outside RAM.
#pragma once

#include "tools/board/board.hpp"
#include "tools/board/engine.hpp"

namespace dravlin::board {

// Maps that page; needed once before the two functions below.
void map_control_stubs(Engine& engine);

// Every register, leaving all of them as they are. Only while the engine is stopped.
Registers read_registers(Engine& engine);

// Sets Config, using t0. Throws BoardError when the processor does not keep the value.
void write_config(Engine& engine, std::uint32_t value);

}  // namespace dravlin::board
