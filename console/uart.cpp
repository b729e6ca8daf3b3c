#include "console/uart.hpp"

#include "console/uart_registers.hpp"

namespace {

constexpr std::uint32_t transmit_holding_empty = 0x20;  // line status bit 5

// Only the holding register matters: the character may still be shifting out when this returns.
void wait_until_transmit_holding_empty() {
  while ((uart_read_line_status() & transmit_holding_empty) == 0) {
  }
}

}  // namespace

void uart_put_char(std::int32_t character) {
  wait_until_transmit_holding_empty();
  uart_write_transmit_holding(static_cast<std::uint32_t>(character));
  wait_until_transmit_holding_empty();
}

void console_write(std::uint32_t /*context*/, const char* buffer, std::int32_t length) {
  // The formatting engine ends every print with a lone NUL: it must leave nothing on the line.
  if (length == 1 && buffer[0] == '\0') return;
  // A zero or negative length sends nothing and leaves the buffer unread.
  for (std::int32_t i = 0; i < length; ++i) {
    // A byte travels as a signed 8-bit value widened to a word (0xe9 becomes 0xffffffe9); the
    // UART sends bits 0-7 either way.
    const auto byte = static_cast<signed char>(buffer[i]);
    uart_put_char(byte);
    if (byte == '\n') uart_put_char('\r');
  }
}
