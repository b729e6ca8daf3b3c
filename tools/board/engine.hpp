// The board's processor and RAM: Unicorn's big-endian 24Kc, with C++ callables as its hooks.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <list>
#include <span>

#include "tools/board/memory_map.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::board {

inline constexpr std::uint32_t page_bytes = 0x1000;

// True for an address in KSEG0 or KSEG1, the two unmapped windows onto physical memory.
constexpr bool in_kseg01(std::uint32_t address) {
  return address >= 0x80000000 && address < 0xc0000000;
}

// The physical address behind a KSEG0 or KSEG1 address.
constexpr std::uint32_t physical(std::uint32_t address) {
  return address & 0x1fffffff;
}

// One memory access, by its virtual address.
struct Access {
  enum Kind { load, store, fetch } kind;
  std::uint32_t address;
  unsigned size;  // in bytes

  // For example "32-bit load at 0x80010000".
  std::string text() const;
};

// Set-up calls throw BoardError when Unicorn refuses. Hooks run inside Unicorn and must not throw.
class Engine {
 public:
  using AccessHook = std::function<void(const Access&)>;
  // Gets an address and, for a block, its size in bytes.
  using CodeHook = std::function<void(std::uint32_t address, std::uint32_t size)>;
  using ExceptionHook = std::function<void(std::uint32_t number)>;

  // A page of device registers; offsets count from its first byte, sizes are in bytes.
  struct Device {
    std::function<std::uint32_t(std::uint32_t offset, unsigned size)> load;
    std::function<void(std::uint32_t offset, unsigned size, std::uint32_t value)> store;
  };

  // RAM starts at physical 0 and holds ram_fill_pattern.
  explicit Engine(std::uint32_t ram_mib);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Bytes& ram() { return ram_; }
  // The word at a virtual address; 0 outside RAM.
  std::uint32_t word_at(std::uint32_t address) const {
    const bool in_ram = in_kseg01(address) && physical(address) + 4 <= ram_.size();
    return in_ram ? be32(&ram_[physical(address)]) : 0;
  }
  // Maps a page that starts with `words`, or a device's page, at a physical address.
  void map_code(std::uint32_t address, std::span<const std::uint32_t> words);
  void map_device(std::uint32_t address, Device device);

  // Registers by Unicorn's UC_MIPS_REG_ names, and the general ones by their numbers.
  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t value);
  std::uint32_t gpr(unsigned n) const { return reg(UC_MIPS_REG_0 + static_cast<int>(n)); }
  void set_gpr(unsigned n, std::uint32_t value) {
    set_reg(UC_MIPS_REG_0 + static_cast<int>(n), value);
  }
  std::uint32_t pc() const { return reg(UC_MIPS_REG_PC); }

  // Before every block; in place of every exception; at an access where nothing is mapped.
  void on_block(CodeHook hook) { on_block_ = std::move(hook); }
  void on_exception(ExceptionHook hook) { on_exception_ = std::move(hook); }
  void on_bus_error(AccessHook hook) { on_bus_error_ = std::move(hook); }
  // Before the instruction at `address`; costs nothing anywhere else.
  void on_instruction(std::uint32_t address, CodeHook hook);
  // Before each access of `types` (UC_HOOK_MEM_READ, UC_HOOK_MEM_WRITE) that starts in the
  // non-empty `range`, until the result is given to remove().
  uc_hook on_access(int types, const AddressRange& range, AccessHook hook);
  void remove(uc_hook hook) { uc_hook_del(uc_.get(), hook); }

  // Runs from `start` until stop(), a `wait` or an error.
  uc_err run(std::uint32_t start);
  void stop() { uc_emu_stop(uc_.get()); }
  // Runs the board's own code from `begin` to `end`, unseen by the block, exception and bus-error
  // hooks, and stops before any block outside that page. False on an error.
  bool run_aside(std::uint32_t begin, std::uint32_t end);

 private:
  template <class Callback>
  uc_hook add_hook(int type, Callback* callback, void* context, std::uint64_t first = 1,
                   std::uint64_t last = 0);
  void add_standing_hooks();

  Bytes ram_;
  std::unique_ptr<uc_engine, uc_err (*)(uc_engine*)> uc_{nullptr, uc_close};
  AddressRange aside_;  // the page of run_aside while it runs, else empty
  CodeHook on_block_ = [](auto...) {};
  ExceptionHook on_exception_ = [](auto) {};
  AccessHook on_bus_error_ = [](auto&) {};
  // Unicorn keeps pointers to these.
  std::list<CodeHook> code_hooks_;
  std::list<AccessHook> access_hooks_;
  std::list<Device> devices_;
};

}  // namespace dravlin::board
