#include "tools/board/uart_port.hpp"

#include <memory>

namespace dravlin::board {

void connect_uart(Engine& engine, const RunLog& log, Uart& uart) {
  // A device's callbacks cannot tell which instruction they serve; an access hook, run just
  // before them, can.
  const auto pc = std::make_shared<std::uint32_t>();
  for (const std::uint32_t window : {0x80000000u, 0xa0000000u}) {
    const std::uint32_t base = window + uart_physical_base;
    engine.on_access(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, {base, base + page_bytes},
                     [&log, pc](const Access& access) { *pc = log.pc_of(access); });
  }
  const auto load = [&uart, pc](std::uint32_t offset, unsigned size) {
    return uart.load(offset, size, *pc);
  };
  const auto store = [&uart, pc](std::uint32_t offset, unsigned size, std::uint32_t value) {
    uart.store(offset, size, value, *pc);
  };
  engine.map_device(uart_physical_base, {load, store});
}

}  // namespace dravlin::board
