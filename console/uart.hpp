// The serial console's transmitter: polled output through the UART as the previous boot stage
// left it configured. No state, no set-up, no time-outs.
#pragma once

#include <cstdint>

// Sends one character: waits until the transmit holding register is empty, stores `character`
// (bits 0-7 are the byte; the word is stored as given, unmasked), then waits until the register
// is empty again. Waits for ever if the UART never reports empty.
void uart_put_char(std::int32_t character);

// Sends `length` bytes from `buffer` in order, each line feed followed by a carriage return.
// Sends nothing, and reads nothing, when `length` is zero or negative; also sends nothing for a
// one-byte buffer holding only NUL (the formatting engine's closing write). `context` is not
// used.
void console_write(std::uint32_t context, const char* buffer, std::int32_t length);
