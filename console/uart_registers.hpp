// The two UART registers that the transmitter touches, as one seam: the loader reaches the
// hardware through uncached 32-bit accesses, host builds link a recorder in their place.
#pragma once

#include <cstdint>

// Returns the whole 32-bit word of the line status register (0xb8020014); bit 0x20 is set while
// the transmit holding register is empty. One 32-bit load per call; nothing is cached.
std::uint32_t uart_read_line_status();

// Stores `word` unchanged into the transmit holding register (0xb8020000) with one 32-bit store;
// the UART sends bits 0-7.
void uart_write_transmit_holding(std::uint32_t word);
