// Host builds: the UART registers record what the transmitter does instead of touching a device.

#include <stdexcept>

#include "console/host/uart_recorder.hpp"
#include "console/uart_registers.hpp"

namespace {

struct Recorder {
  std::vector<uart_recorder::Access> accesses;
  unsigned busy_reads = 0;  // busy reads after each store
  unsigned busy_left = 0;   // busy reads still to come before the next ready one
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

}  // namespace

std::uint32_t uart_read_line_status() {
  Recorder& r = recorder();
  // A wait that never ends must fail its test, not fill the memory.
  if (r.accesses.size() > 1'000'000) throw std::runtime_error("the UART is polled without end");
  std::uint32_t word = uart_recorder::line_status_ready;
  if (r.busy_left > 0) {
    --r.busy_left;
    word = uart_recorder::line_status_busy;
  }
  r.accesses.push_back({uart_recorder::Access::Kind::line_status_read, word});
  return word;
}

void uart_write_transmit_holding(std::uint32_t word) {
  Recorder& r = recorder();
  r.accesses.push_back({uart_recorder::Access::Kind::transmit_holding_store, word});
  r.busy_left = r.busy_reads;
}

namespace uart_recorder {

void reset(unsigned busy_reads) {
  Recorder& r = recorder();
  r.accesses.clear();
  r.busy_reads = busy_reads;
  r.busy_left = busy_reads;
}

const std::vector<Access>& accesses() {
  return recorder().accesses;
}

std::vector<std::uint32_t> stored_words() {
  std::vector<std::uint32_t> words;
  for (const Access& a : recorder().accesses) {
    if (a.kind == Access::Kind::transmit_holding_store) words.push_back(a.word);
  }
  return words;
}

std::string line() {
  std::string bytes;
  for (const std::uint32_t word : stored_words()) bytes.push_back(static_cast<char>(word & 0xff));
  return bytes;
}

}  // namespace uart_recorder
