// Test support for host builds: the UART registers are a recorder. Every access the transmitter
// makes is logged in order, and the line status register can play a busy transmitter so that
// tests see the waits around each store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uart_recorder {

// One register access, as the transmitter made it.
struct Access {
  enum class Kind { line_status_read, transmit_holding_store };
  Kind kind;
  std::uint32_t word;  // the word returned by the read, or the word stored
  bool operator==(const Access&) const = default;
};

// What a line status read returns. Ready has only the holding-register-empty bit set (the
// shifter is still busy), busy has every bit but that one: a transmitter that looked at any
// other bit would wait or send at the wrong time.
inline constexpr std::uint32_t line_status_ready = 0x00000020;
inline constexpr std::uint32_t line_status_busy = 0xffffffdf;

// Forgets every access. From now on the line status reads busy `busy_reads` times before it
// reads ready, at the start and again after each store.
void reset(unsigned busy_reads = 0);

// Every access since the last reset, in order.
const std::vector<Access>& accesses();

// The words stored into the transmit holding register since the last reset, in order.
std::vector<std::uint32_t> stored_words();

// What reached the line since the last reset: bits 0-7 of each stored word.
std::string line();

}  // namespace uart_recorder
