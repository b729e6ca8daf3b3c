/*
 * Imitates the UART's transmitter and checks how it is polled. A store to THR records the
 * character, clears thre_seen_ and sets busy_left_; loads of the status register then count
 * busy_left_ down to zero before one returns THRE and sets thre_seen_ for the next store. Misuse
 * is reported through violation_, and the model carries on.
 */
#include "tools/board/uart.hpp"

#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

std::string describe(const char* what, unsigned size, std::uint32_t offset, std::uint32_t pc) {
  return std::to_string(size * 8) + "-bit " + what + " at UART address " +
         hex(uart_window + offset) + " (pc " + hex(pc) + ")";
}

}  // namespace

std::uint32_t Uart::load(std::uint32_t offset, unsigned size, std::uint32_t pc) {
  if (offset != uart_lsr_offset || size != 4) {
    violation_(describe("load", size, offset, pc) +
               ": the loader may only load the line status register (" +
               hex(uart_window + uart_lsr_offset) + ") with 32-bit loads.");
    // A load of the status register with the wrong size is reported but still counts as a poll.
    if (offset != uart_lsr_offset) return 0;
  }
  if (busy_left_ > 0) {
    --busy_left_;
    return 0;
  }
  thre_seen_ = true;
  return uart_lsr_thre | uart_lsr_temt;
}

void Uart::store(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint32_t pc) {
  if (offset != uart_thr_offset || size != 4) {
    violation_(describe("store", size, offset, pc) + " of " + hex(value) +
               ": the loader may only store to the transmit holding register (" +
               hex(uart_window + uart_thr_offset) + ") with 32-bit stores.");
    if (offset != uart_thr_offset) return;
  }
  // Only the low eight bits are sent: 0xffffffe9 becomes 0xe9.
  const auto byte = static_cast<std::uint8_t>(value);
  if (!thre_seen_) {
    violation_("Character " + hex(byte, 2) + " was stored to THR (pc " + hex(pc) +
               ") without a load of the line status register that saw THRE set since the "
               "previous store.");
  }
  // The character is kept even after a violation, so the console holds all that reached THR.
  console_.push_back(static_cast<char>(byte));
  thre_seen_ = false;
  busy_left_ = busy_loads_;
}

}  // namespace dravlin::board
