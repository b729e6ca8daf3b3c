/*
 * Records the loader's traced instructions as they run. record_trace first scans the image's code
 * words and hooks the addresses where a traced one may execute; each hook then reads the word
 * again, builds an entry from the registers and memory as they are before the instruction takes
 * effect, and appends it to `trace`. The hooks refer to the caller's engine, log, UART and trace,
 * which must outlive the run.
 */
#include "tools/board/tracer.hpp"

#include "tools/board/mips_decode.hpp"

namespace dravlin::board {
namespace {

constexpr std::size_t most_hooks = 4096;

// Where the traced instructions of the first `code_size` bytes run: as loaded, and as linked.
std::vector<std::uint32_t> traced_addresses(const LoadedImage& image, std::size_t code_size) {
  std::vector<std::uint32_t> addresses;
  for (std::uint32_t offset = 0; offset + 4 <= code_size; offset += 4) {
    if (!is_traced(be32(&image.bytes[offset]))) continue;
    addresses.push_back(image.address + offset);
    // The loader's code can run where it was loaded and where it was linked, so a word needs a
    // hook at both addresses. When the two are equal, a second hook would record each instruction
    // twice.
    if (image.address != link_address) addresses.push_back(link_address + offset);
  }
  // The limit counts addresses, not words: 2049 traced words in an image loaded away from its link
  // address make 4098 and are refused.
  if (addresses.size() > most_hooks) {
    throw BoardError("trace mode would watch " + std::to_string(addresses.size()) +
                     " words that look like cache, sync, ehb or mtc0 instructions; give the "
                     "linked loader with --symbols so that the embedded stream is not scanned");
  }
  return addresses;
}

// The entry for the traced instruction `word`, which is about to run.
TraceEntry make_entry(const Engine& engine, std::uint32_t word) {
  if (is_cache(word)) {
    // For an operation at 0x80060044 the line starts at 0x80060040, and the word kept in `value`
    // is the one at 0x8006005c.
    const std::uint32_t address = engine.gpr(base_register(word)) + offset16(word);
    return {.kind = TraceKind::cache,
            .op = cache_op(word),
            .address = address,
            .value = engine.word_at((address & ~31u) + 28)};
  }
  if (is_sync(word)) return {.kind = TraceKind::sync, .op = (word >> 6) & 31};
  if (is_ehb(word)) return {.kind = TraceKind::ehb};
  if (is_mtc0(word)) {
    return {.kind = TraceKind::cp0_write,
            .reg = rd_register(word),
            .select = cp0_select(word),
            .value = engine.gpr(rt_register(word))};
  }
  return {.kind = TraceKind::interrupt_control,
          .op = is_ei(word),
          .value = engine.reg(UC_MIPS_REG_CP0_STATUS)};
}

}  // namespace

void record_trace(Engine& engine, RunLog& log, const Uart& uart, const LoadedImage& image,
                  std::optional<std::uint32_t> stream_start, std::vector<TraceEntry>& trace) {
  const auto record = [&](std::uint32_t pc, std::uint32_t) {
    const std::uint32_t word = engine.word_at(pc);  // what runs now, not what was loaded here
    // The hooks stay in place after the hand-off, when a kernel may run at the same addresses; the
    // phase check keeps its instructions out of the trace.
    if (log.phase == Phase::kernel || !is_traced(word)) return;
    if (trace.size() == most_trace_entries) {
      return log.stop(Outcome::budget, "The trace is full at pc " + hex(pc) + ": no boot needs " +
                                           std::to_string(most_trace_entries) + " entries.");
    }
    TraceEntry& entry = trace.emplace_back(make_entry(engine, word));
    entry.pc = pc;
    entry.console_size = static_cast<std::uint32_t>(uart.console().size());
  };
  std::size_t code_size = image.bytes.size();
  // An empty optional compares less than any value, so this test guards both the dereference and
  // the unsigned subtraction, which would wrap for a start below the link address.
  if (stream_start >= link_address) {
    code_size = std::min<std::size_t>(code_size, *stream_start - link_address);
  }
  for (const std::uint32_t address : traced_addresses(image, code_size)) {
    engine.on_instruction(address, record);
  }
}

}  // namespace dravlin::board
