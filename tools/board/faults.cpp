#include "tools/board/faults.hpp"

#include <map>

namespace dravlin::board {
namespace {

constexpr std::uint32_t system_call = 17;

// By QEMU's numbers, which are not the architecture's ExcCode.
std::string exception_name(std::uint32_t number) {
  const char* const tlb = "a TLB exception (a mapped address was used)";
  const std::map<std::uint32_t, const char*> names = {
      {6, "a non-maskable interrupt"},
      {7, "a machine check"},
      {8, "an interrupt"},
      {12, "an address error on a load or fetch (AdEL)"},
      {13, "an address error on a store (AdES)"},
      {14, tlb},
      {15, "an instruction bus error"},
      {16, "a breakpoint"},
      {system_call, "a system call"},
      {18, "a breakpoint"},
      {19, "a coprocessor-unusable exception"},
      {20, "a reserved-instruction exception"},
      {21, "an integer overflow"},
      {22, "a trap"},
      {26, tlb},
      {27, tlb},
      {28, "a data bus error"}};
  return names.contains(number) ? names.at(number) : "an exception";
}

}  // namespace

void watch_faults(Engine& engine, RunLog& log) {
  engine.on_exception([&](std::uint32_t number) {
    // Unicorn leaves the pc exact only for system calls (just past the syscall); for the others
    // the report names the block that faulted and counts only the blocks before it.
    const bool exact = number == system_call;
    const std::uint32_t at = exact ? engine.pc() - 4 : log.block_start();
    log.uncount_from(at);
    log.stop(Outcome::exception, "The processor took " + exception_name(number) + " (exception " +
                                     std::to_string(number) +
                                     (exact ? ") at pc " : ") in the block at ") + hex(at) + ".");
  });
  engine.on_bus_error([&](const Access& access) {
    if (access.kind != Access::fetch) log.uncount_from(engine.pc());
    log.stop(Outcome::exception, "Bus error: " + access.text() + " (pc " + hex(engine.pc()) +
                                     "), where the board has neither RAM nor a device.");
  });
}

}  // namespace dravlin::board
