/*
 * Wraps a Unicorn MIPS32 engine so that its C callbacks end in C++ callables. The constructor
 * fills RAM, maps it and installs the block, exception and bus-error hooks; code pages, devices
 * and further hooks are added afterwards. Each callback gets a context pointer, which is the
 * Engine for those three hooks and otherwise an element of a std::list, whose address stays the
 * same as the list grows. An empty aside_ lets the three hooks report; run_aside fills it while it
 * runs, and they then report nothing.
 */
#include "tools/board/engine.hpp"

#include <endian.h>

#include <cstring>

#include "tools/board/board.hpp"

namespace dravlin::board {
namespace {

void check(uc_err err, const char* what) {
  if (err == UC_ERR_OK) return;
  throw BoardError(std::string("Unicorn could not ") + what + ": " + uc_strerror(err));
}

Access make_access(uc_mem_type type, std::uint64_t address, int size) {
  const bool load = type == UC_MEM_READ || type == UC_MEM_READ_UNMAPPED || type == UC_MEM_READ_PROT;
  const bool store =
      type == UC_MEM_WRITE || type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  return {load    ? Access::load
          : store ? Access::store
                  : Access::fetch,
          static_cast<std::uint32_t>(address), static_cast<unsigned>(size)};
}

}  // namespace

std::string Access::text() const {
  const char* const names[] = {"load", "store", "instruction fetch"};
  return std::to_string(size * 8) + "-bit " + names[kind] + " at " + hex(address);
}

// The cast drops the callback's type, so its signature must be the one Unicorn uses for `type`.
// The default range, 1 to 0, ends before it begins, which Unicorn takes as every address.
template <class Callback>
uc_hook Engine::add_hook(int type, Callback* callback, void* context, std::uint64_t first,
                         std::uint64_t last) {
  uc_hook hook;
  check(
      uc_hook_add(uc_.get(), &hook, type, reinterpret_cast<void*>(callback), context, first, last),
      "add a hook");
  return hook;
}

Engine::Engine(std::uint32_t ram_mib) {
  if (ram_mib < 1 || ram_mib > most_ram_mib) {
    throw BoardError("RAM of " + std::to_string(ram_mib) +
                     " MiB is not possible: give 1 to 384 MiB (the UART lies above 384 MiB)");
  }
  ram_.resize(std::size_t{ram_mib} << 20);
  const std::uint32_t pattern = htobe32(ram_fill_pattern);
  std::memcpy(ram_.data(), &pattern, 4);
  // Each pass doubles the filled part, and the last is clipped to what is left: with 3 MiB, the
  // pass at 2 MiB copies only 1 MiB.
  for (std::size_t filled = 4; filled < ram_.size(); filled *= 2) {
    std::memcpy(&ram_[filled], ram_.data(), std::min(filled, ram_.size() - filled));
  }

  uc_engine* uc = nullptr;
  check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc),
        "open a big-endian MIPS32 engine");
  // Owned from here on, so a throw from a later check() still closes the engine.
  uc_.reset(uc);
  // Unicorn takes a CPU model only before the engine's first use, so this precedes the mapping.
  check(uc_ctl_set_cpu_model(uc, UC_CPU_MIPS32_24KC), "select the 24Kc model");
  // Unicorn works in this buffer itself, so ram_ must not be resized from now on, and ram() shows
  // the processor's stores.
  check(uc_mem_map_ptr(uc, 0, ram_.size(), UC_PROT_ALL, ram_.data()), "map RAM");
  add_standing_hooks();
}

void Engine::add_standing_hooks() {
  const auto block = [](uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    const auto pc = static_cast<std::uint32_t>(address);
    if (engine.aside_.empty()) return engine.on_block_(pc, size);
    if (!engine.aside_.contains(pc)) engine.stop();
  };
  const auto exception = [](uc_engine*, std::uint32_t number, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    if (engine.aside_.empty()) engine.on_exception_(number);
    engine.stop();
  };
  const auto bus_error = [](uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                            std::int64_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    if (engine.aside_.empty()) engine.on_bus_error_(make_access(type, address, size));
    // False tells Unicorn that the access was not repaired, so uc_emu_start returns an error.
    return false;
  };
  add_hook(UC_HOOK_BLOCK, +block, this);
  add_hook(UC_HOOK_INTR, +exception, this);
  add_hook(UC_HOOK_MEM_INVALID, +bus_error, this);
}

void Engine::map_code(std::uint32_t address, std::span<const std::uint32_t> words) {
  check(uc_mem_map(uc_.get(), address, page_bytes, UC_PROT_ALL), "map a page");
  for (const std::uint32_t word : words) {
    const std::uint32_t stored = htobe32(word);
    check(uc_mem_write(uc_.get(), address, &stored, 4), "fill a page");
    address += 4;
  }
}

void Engine::map_device(std::uint32_t address, Device device) {
  const auto load = [](uc_engine*, std::uint64_t offset, unsigned size, void* self) {
    return std::uint64_t{
        static_cast<Device*>(self)->load(static_cast<std::uint32_t>(offset), size)};
  };
  const auto store = [](uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                        void* self) {
    static_cast<Device*>(self)->store(static_cast<std::uint32_t>(offset), size,
                                      static_cast<std::uint32_t>(value));
  };
  Device* const kept = &devices_.emplace_back(std::move(device));
  check(uc_mmio_map(uc_.get(), address, page_bytes, load, kept, store, kept), "map a device");
}

std::uint32_t Engine::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_.get(), id, &value);
  return value;
}

void Engine::set_reg(int id, std::uint32_t value) {
  check(uc_reg_write(uc_.get(), id, &value), "set a register");
}

void Engine::on_instruction(std::uint32_t address, CodeHook hook) {
  const auto call = [](uc_engine*, std::uint64_t pc, std::uint32_t size, void* kept) {
    (*static_cast<CodeHook*>(kept))(static_cast<std::uint32_t>(pc), size);
  };
  add_hook(UC_HOOK_CODE, +call, &code_hooks_.emplace_back(std::move(hook)), address, address);
}

uc_hook Engine::on_access(int types, const AddressRange& range, AccessHook hook) {
  const auto call = [](uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                       void* kept) {
    (*static_cast<AccessHook*>(kept))(make_access(type, address, size));
  };
  // Unicorn's last address is inclusive. An empty range must not get here: [0x1000, 0x1000) would
  // become 0x1000 to 0xfff, which means every address.
  return add_hook(types, +call, &access_hooks_.emplace_back(std::move(hook)), range.begin,
                  range.end - 1);
}

uc_err Engine::run(std::uint32_t start) {
  constexpr std::uint64_t never_reached = 0xffffffff;  // no aligned pc
  return uc_emu_start(uc_.get(), start, never_reached, 0, 0);
}

// The page is that of `begin`: 0x80001234 gives 0x80001000 to 0x80002000. It is held in 64 bits,
// so the end of the topmost page does not wrap to 0. Hooks from on_instruction and on_access do
// not look at aside_ and still fire.
bool Engine::run_aside(std::uint32_t begin, std::uint32_t end) {
  const std::uint64_t page = begin & ~(page_bytes - 1);
  aside_ = {page, page + page_bytes};
  const uc_err err = uc_emu_start(uc_.get(), begin, end, 0, 0);
  // Cleared on failure too, or the next run() would go unreported and stop outside this page.
  aside_ = {};
  return err == UC_ERR_OK;
}

}  // namespace dravlin::board
