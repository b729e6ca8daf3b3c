// The UART model, wired to the processor's bus.
#pragma once

#include "tools/board/run_log.hpp"
#include "tools/board/uart.hpp"

namespace dravlin::board {

// From now on accesses to the UART's page reach `uart`, each with the pc that made it.
void connect_uart(Engine& engine, const RunLog& log, Uart& uart);

}  // namespace dravlin::board
