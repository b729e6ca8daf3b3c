// The UART's registers on the board: the SoC maps the UART at physical 0x18020000, reached
// through the uncached KSEG1 window so every access goes to the device, registers 4 bytes apart.

#include "console/uart_registers.hpp"

namespace {

constexpr std::uintptr_t transmit_holding_register = 0xb8020000;  // register 0
constexpr std::uintptr_t line_status_register = 0xb8020014;       // register 5

}  // namespace

std::uint32_t uart_read_line_status() {
  return *reinterpret_cast<const volatile std::uint32_t*>(line_status_register);
}

void uart_write_transmit_holding(std::uint32_t word) {
  *reinterpret_cast<volatile std::uint32_t*>(transmit_holding_register) = word;
}
