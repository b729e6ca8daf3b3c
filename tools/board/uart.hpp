// The SoC's UART as the loader sees it: a transmit holding register that takes characters and a
// line status register whose THRE bit tells when the next one may be stored. The model checks
// the polling protocol and reports every misuse as a sentence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dravlin::board {

inline constexpr std::uint32_t uart_physical_base = 0x18020000;
inline constexpr std::uint32_t uart_window = 0xb8020000;  // the base through KSEG1
inline constexpr std::uint32_t uart_thr_offset = 0x00;
inline constexpr std::uint32_t uart_lsr_offset = 0x14;
inline constexpr std::uint32_t uart_lsr_thre = 0x20;
inline constexpr std::uint32_t uart_lsr_temt = 0x40;

class Uart {
 public:
  // After each THR store, the next `busy_loads` loads of LSR see THRE clear.
  // `violation` gets a sentence for every misuse.
  Uart(std::uint32_t busy_loads, std::function<void(const std::string&)> violation)
      : busy_loads_(busy_loads), violation_(std::move(violation)) {}

  // A load of `size` bytes at `offset` from the UART's base, made by the instruction at `pc`.
  // Returns the register value (LSR: THRE and TEMT when idle, 0 while busy; anything else: 0).
  std::uint32_t load(std::uint32_t offset, unsigned size, std::uint32_t pc);

  // A store of `size` bytes of `value` at `offset`, made by the instruction at `pc`.
  void store(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint32_t pc);

  // Every byte sent through THR, in order.
  const std::string& console() const { return console_; }

 private:
  std::uint32_t busy_loads_;
  std::function<void(const std::string&)> violation_;
  std::uint32_t busy_left_ = 0;
  bool thre_seen_ = false;  // a load saw THRE set since the previous store (or since reset)
  std::string console_;
};

}  // namespace dravlin::board
