#include "tools/board/board.hpp"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "image/elf32.hpp"
#include "tools/board/elf_file.hpp"
#include "tools/board/memory_map.hpp"
#include "tools/board/mips_decode.hpp"
#include "tools/board/uart.hpp"

namespace dravlin::board {
namespace {

constexpr std::uint32_t max_kernel_size = link_address - kernel_entry;
constexpr std::uint64_t never_reached = 0xffffffff;  // uc_emu_start's `until`: no aligned pc
constexpr std::size_t max_trace_hooks = 4096;

// A page outside RAM that holds two stubs: Unicorn's API reads Status but not Config or Cause,
// and cannot write Config, so the board executes mfc0/mtc0 here.
constexpr std::uint32_t stub_physical = 0x1f000000;
constexpr std::uint32_t stub_address = 0xa0000000 + stub_physical;
constexpr std::uint32_t stub_read = stub_address;          // mfc0 t1, Cause; mfc0 t0, Config
constexpr std::uint32_t stub_write = stub_address + 0x10;  // mtc0 t0, Config
constexpr std::uint32_t stub_words[] = {0x40096800, 0x40088000, 0, 0, 0x40888000, 0};

bool in_kseg01(std::uint32_t address) {
  return address >= 0x80000000 && address < 0xc0000000;
}

void check(uc_err err, const std::string& what) {
  if (err != UC_ERR_OK) throw BoardError("Unicorn could not " + what + ": " + uc_strerror(err));
}

std::uint32_t round_up_32(std::uint64_t value) {
  return static_cast<std::uint32_t>((value + 31) & ~std::uint64_t{31});
}

const char* exception_name(std::uint32_t number) {
  switch (number) {
    case 6:
      return "a non-maskable interrupt";
    case 7:
      return "a machine check";
    case 8:
      return "an interrupt";
    case 12:
      return "an address error on a load or fetch (AdEL)";
    case 13:
      return "an address error on a store (AdES)";
    case 15:
      return "an instruction bus error";
    case 16:
    case 18:
      return "a breakpoint";
    case 17:
      return "a system call";
    case 19:
      return "a coprocessor-unusable exception";
    case 20:
      return "a reserved-instruction exception";
    case 21:
      return "an integer overflow";
    case 22:
      return "a trap";
    case 26:
    case 27:
    case 14:
      return "a TLB exception (a mapped address was used)";
    case 28:
      return "a data bus error";
    default:
      return "an exception";
  }
}

const char* access_name(int type) {
  switch (type) {
    case UC_MEM_READ:
    case UC_MEM_READ_UNMAPPED:
    case UC_MEM_READ_PROT:
      return "load";
    case UC_MEM_WRITE:
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT:
      return "store";
    default:
      return "instruction fetch";
  }
}

// Owns the Unicorn engine for one run.
class Engine {
 public:
  Engine() {
    check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_),
          "open a big-endian MIPS32 engine");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_24KC), "select the 24Kc model");
  }
  ~Engine() { uc_close(uc_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  uc_engine* get() const { return uc_; }

 private:
  uc_engine* uc_ = nullptr;
};

enum class Stop { none, hand_off, halt, violation, exception, budget };

// Everything the hooks share during a run.
class Run {
 public:
  explicit Run(const BoardConfig& config) : config_(config), uart_(config.thre_busy_loads) {}

  BoardResult execute();

 private:
  // Set-up.
  void map_memory();
  void load_image();
  void resolve_memory_map();
  void seed_registers();
  void add_hooks();
  void add_trace_hooks();
  void add_guard_hooks();

  // Running and reading state.
  uc_err run_from(std::uint32_t pc);
  Registers read_registers();
  // Runs the stub from `begin` up to `end`; false on an error. The block hook stops it before
  // any block outside the stub page.
  bool run_stub(std::uint32_t begin, std::uint32_t end);
  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t value);
  std::uint32_t pc() const { return reg(UC_MIPS_REG_PC); }
  std::uint32_t word_at(std::uint32_t address) const;
  std::vector<std::uint8_t> kernel_bytes() const;
  void finish_phase(uc_err err, Outcome& outcome, std::string& detail);

  // Events.
  void stop(Stop why, std::string detail);
  void violation(std::string sentence);  // in the order seen, marked after the hand-off
  void collect_uart_violations();
  void guard_violation(int type, std::uint64_t address, int size, const std::string& why);
  void correct_count_to(std::uint32_t fault_pc);
  std::uint32_t access_pc(bool store, std::uint64_t address, int size) const;

  static void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* run);
  static void on_traced(uc_engine*, std::uint64_t address, std::uint32_t size, void* run);
  static void on_interrupt(uc_engine*, std::uint32_t number, void* run);
  static bool on_unmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t value, void* run);
  static void on_forbidden(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                           std::int64_t value, void* run);
  static void on_copy_target(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                             std::int64_t value, void* run);
  static void on_never_read(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                            std::int64_t value, void* run);
  static void on_startup_only(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                              std::int64_t value, void* run);
  static void on_loaded_only(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                             std::int64_t value, void* run);
  static void on_uart_access(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                             std::int64_t value, void* run);
  static std::uint64_t on_uart_read(uc_engine*, std::uint64_t offset, unsigned size, void* run);
  static void on_uart_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                            void* run);

  const BoardConfig& config_;
  Engine engine_;
  uc_engine* uc_ = engine_.get();
  std::vector<std::uint8_t> ram_;
  std::vector<std::uint8_t> image_;  // the raw image bytes as placed in RAM
  std::uint32_t load_address_ = 0;
  std::uint32_t entry_ = 0;
  MemoryMap map_;
  AddressRange link_range_;  // where running shows that the loader has moved itself
  Uart uart_;
  std::uint32_t uart_pc_ = 0;  // the instruction making the current UART access
  std::size_t uart_violations_seen_ = 0;

  bool in_stub_ = false;
  bool ran_in_link_range_ = false;
  bool boot_main_reached_ = false;
  std::vector<std::uint32_t> static_data_at_boot_main_;
  bool handed_off_ = false;
  Stop stop_ = Stop::none;
  std::string stop_detail_;
  std::uint64_t instructions_ = 0;  // every block run so far, both phases
  std::uint32_t block_start_ = 0;   // the last block counted
  std::uint32_t block_instructions_ = 0;
  std::vector<std::string> violations_;
  std::vector<TraceEntry> trace_;
  std::vector<uc_hook> hooks_;          // the memory guard's
  std::vector<uc_hook> startup_hooks_;  // those of them that only watch startup
};

void Run::map_memory() {
  if (config_.ram_mib < 1 || config_.ram_mib > 384) {
    throw BoardError("RAM of " + std::to_string(config_.ram_mib) +
                     " MiB is not possible: give 1 to 384 MiB (the UART lies above 384 MiB)");
  }
  ram_.resize(std::size_t{config_.ram_mib} << 20);
  const std::uint8_t pattern[4] = {ram_fill_pattern >> 24, (ram_fill_pattern >> 16) & 0xff,
                                   (ram_fill_pattern >> 8) & 0xff, ram_fill_pattern & 0xff};
  for (std::size_t i = 0; i < ram_.size(); i += 4) std::memcpy(&ram_[i], pattern, 4);
  check(uc_mem_map_ptr(uc_, 0, ram_.size(), UC_PROT_ALL, ram_.data()), "map RAM");
  check(uc_mmio_map(uc_, uart_physical_base, 0x1000, on_uart_read, this, on_uart_write, this),
        "map the UART");
  check(uc_mem_map(uc_, stub_physical, 0x1000, UC_PROT_ALL), "map the stub page");
  std::uint8_t stub[sizeof stub_words];
  for (std::size_t i = 0; i < std::size(stub_words); ++i) {
    for (unsigned b = 0; b < 4; ++b) stub[4 * i + b] = stub_words[i] >> (24 - 8 * b) & 0xff;
  }
  check(uc_mem_write(uc_, stub_physical, stub, sizeof stub), "write the stub");
}

void Run::load_image() {
  const bool elf = config_.form == ImageForm::elf ||
                   (config_.form == ImageForm::automatic && image::has_elf_magic(config_.image));
  std::vector<ElfSegment> segments;
  if (elf) {
    ElfImage parsed = read_elf_image(config_.image);
    entry_ = parsed.entry;
    segments = std::move(parsed.segments);
    std::sort(segments.begin(), segments.end(),
              [](const ElfSegment& a, const ElfSegment& b) { return a.address < b.address; });
  } else {
    entry_ = config_.load_address;
    segments.push_back(
        {config_.load_address, static_cast<std::uint32_t>(config_.image.size()), config_.image});
  }
  if (segments.front().bytes.empty()) throw BoardError("the image is empty");
  for (const ElfSegment& segment : segments) {
    const std::uint32_t address = segment.address;
    if (!in_kseg01(address) || address % 4 != 0) {
      throw BoardError("load address " + hex32(address) +
                       " is not a word-aligned KSEG0 or KSEG1 address; the previous stage "
                       "loads images only there");
    }
    const std::uint64_t physical = address & 0x1fffffff;
    if (physical + round_up_32(segment.memory_size) > ram_.size()) {
      throw BoardError("the image (" + std::to_string(segment.memory_size) + " bytes at " +
                       hex32(address) + ") does not fit " + std::to_string(config_.ram_mib) +
                       " MiB of RAM; give more with --ram");
    }
    std::copy(segment.bytes.begin(), segment.bytes.end(), ram_.begin() + physical);
    std::fill_n(ram_.begin() + physical + segment.bytes.size(),
                segment.memory_size - segment.bytes.size(), 0);
  }
  load_address_ = segments.front().address;
  image_ = segments.front().bytes;
}

void Run::resolve_memory_map() {
  const LinkValues& link = config_.link;
  const std::uint64_t image_end = link.image_end.value_or(link_address + image_.size());
  const std::uint64_t static_start = link.static_data_start.value_or(round_up_32(image_end));
  const std::uint64_t static_end = link.static_data_end.value_or(static_start + 32);
  const std::uint64_t stack_top = link.stack_top.value_or(static_end + 8192);
  std::uint8_t properties = 0xff;
  std::uint64_t kernel_size = max_kernel_size;
  if (link.stream_start && *link.stream_start >= link_address &&
      *link.stream_start - link_address + 13 <= image_.size()) {
    const std::size_t header = *link.stream_start - link_address;
    properties = image_[header];
    kernel_size = 0;
    for (unsigned i = 0; i < 4; ++i) kernel_size |= std::uint64_t{image_[header + 5 + i]} << 8 * i;
    kernel_size = std::min<std::uint64_t>(kernel_size, max_kernel_size);
  }
  map_.copies = load_address_ != link_address;
  // startup copies from the load address up to where the static data block starts in link space.
  const std::uint64_t copied = std::max<std::uint64_t>(static_start, link_address) - link_address;
  map_.loaded = {load_address_, load_address_ + std::max<std::uint64_t>(copied, image_.size())};
  map_.link_image = {link_address, image_end};
  map_.gap = {image_end, static_start};
  map_.static_data = {static_start, static_end};
  map_.stack = {static_end, stack_top};
  map_.workspace = {stack_top, stack_top + workspace_bytes(properties)};
  map_.kernel_output = {kernel_entry, kernel_entry + kernel_size};
  link_range_ = {link_address, static_start};
}

void Run::seed_registers() {
  for (int n = 1; n < 32; ++n) set_reg(UC_MIPS_REG_0 + n, seed_pattern(n));
  for (int n = 0; n < 4; ++n) set_reg(UC_MIPS_REG_A0 + n, config_.arguments[n]);
  if (config_.config) {
    set_reg(UC_MIPS_REG_T0, *config_.config);
    if (!run_stub(stub_write, stub_write + 4)) {
      throw BoardError("the processor did not take the Config write");
    }
    set_reg(UC_MIPS_REG_T0, seed_pattern(8));
    const std::uint32_t read_back = read_registers().config;
    if (read_back != *config_.config) {
      throw BoardError("Config " + hex32(*config_.config) +
                       " cannot be set: the 24Kc model keeps only its K0 field writable (it "
                       "reads back as " +
                       hex32(read_back) + "); change only bits 2-0 of " +
                       hex32((read_back & ~7u) | 2) + ".");
    }
  }
  std::uint32_t status = config_.status;
  check(uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &status), "write Status");
}

void Run::add_hooks() {
  uc_hook hook;
  check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0),
        "add the block hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0),
        "add the exception hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_unmapped), this, 1,
                    0),
        "add the bus-error hook");
  // The MMIO callbacks cannot tell which instruction accessed the UART; this hook can.
  for (std::uint32_t window : {0x80000000u, 0xa0000000u}) {
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                      reinterpret_cast<void*>(on_uart_access), this, window + uart_physical_base,
                      window + uart_physical_base + 0xfff),
          "add the UART hook");
  }
  if (config_.trace) {
    add_trace_hooks();
    add_guard_hooks();
  }
}

// One code hook per traced instruction of the loader's code, at its loaded and its link
// address: a hook limited to one address costs nothing anywhere else.
void Run::add_trace_hooks() {
  std::size_t code_size = image_.size();
  if (config_.link.stream_start && *config_.link.stream_start >= link_address) {
    code_size = std::min<std::size_t>(code_size, *config_.link.stream_start - link_address);
  }
  std::vector<std::uint32_t> addresses;
  for (std::size_t offset = 0; offset + 4 <= code_size; offset += 4) {
    const std::uint32_t word = std::uint32_t{image_[offset]} << 24 |
                               std::uint32_t{image_[offset + 1]} << 16 |
                               std::uint32_t{image_[offset + 2]} << 8 | image_[offset + 3];
    if (!is_traced(word)) continue;
    addresses.push_back(load_address_ + static_cast<std::uint32_t>(offset));
    if (map_.copies) addresses.push_back(link_address + static_cast<std::uint32_t>(offset));
  }
  if (addresses.size() > max_trace_hooks) {
    throw BoardError("trace mode would watch " + std::to_string(addresses.size()) +
                     " words that look like cache, sync, ehb or mtc0 instructions; give the "
                     "linked loader with --symbols so that the embedded stream is not scanned");
  }
  for (std::uint32_t address : addresses) {
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_traced), this, address,
                      address),
          "add a trace hook");
  }
}

// Hooks only the ranges that must not be touched, or only at some moments, so that every
// allowed access runs at full speed.
void Run::add_guard_hooks() {
  const GuardPlan plan = plan_guard(map_);
  auto add = [&](int type, void* callback, const AddressRange& range) {
    if (range.empty()) return;
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, type, callback, this, range.begin, range.end - 1),
          "add a memory guard hook");
    hooks_.push_back(hook);
  };
  for (const AddressRange& range : plan.forbidden) {
    add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_forbidden), range);
  }
  add(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_copy_target), plan.copy_target);
  add(UC_HOOK_MEM_READ, reinterpret_cast<void*>(on_never_read), plan.never_read);
  for (const AddressRange& range : plan.loaded_only) {
    add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_loaded_only), range);
  }
  // Removed when boot_main starts, so that they cost nothing while the kernel is decoded.
  const std::size_t before = hooks_.size();
  for (const AddressRange& range : plan.startup_untouched) {
    add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_startup_only), range);
  }
  add(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_startup_only), plan.startup_unwritten);
  startup_hooks_.assign(hooks_.begin() + static_cast<std::ptrdiff_t>(before), hooks_.end());
}

std::uint32_t Run::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void Run::set_reg(int id, std::uint32_t value) {
  check(uc_reg_write(uc_, id, &value), "set a register");
}

std::uint32_t Run::word_at(std::uint32_t address) const {
  if (!in_kseg01(address)) return 0;
  const std::size_t physical = address & 0x1fffffff;
  if (physical + 4 > ram_.size()) return 0;
  return std::uint32_t{ram_[physical]} << 24 | std::uint32_t{ram_[physical + 1]} << 16 |
         std::uint32_t{ram_[physical + 2]} << 8 | ram_[physical + 3];
}

bool Run::run_stub(std::uint32_t begin, std::uint32_t end) {
  in_stub_ = true;
  const uc_err err = uc_emu_start(uc_, begin, end, 0, 0);
  in_stub_ = false;
  return err == UC_ERR_OK;
}

Registers Run::read_registers() {
  Registers registers;
  for (int n = 0; n < 32; ++n) registers.gpr[n] = reg(UC_MIPS_REG_0 + n);
  registers.pc = pc();
  registers.status = reg(UC_MIPS_REG_CP0_STATUS);
  // An exception taken in a delay slot leaves its branch pending (Unicorn does not take the
  // exception), so the first stub instruction may run as that delay slot; one more try then
  // starts clean. The block hook keeps the stub from running anything else.
  // Config is never 0 (its bit 31 is set), so a 0 left in t0 shows that the stub did not run to
  // its end.
  bool read = false;
  for (int attempt = 0; attempt < 2 && !read; ++attempt) {
    set_reg(UC_MIPS_REG_T0, 0);
    read = run_stub(stub_read, stub_read + 8) && reg(UC_MIPS_REG_T0) != 0;
  }
  if (read) {
    registers.config = reg(UC_MIPS_REG_T0);
    registers.cause = reg(UC_MIPS_REG_T1);
  }
  for (int n = 8; n < 10; ++n) set_reg(UC_MIPS_REG_0 + n, registers.gpr[n]);
  set_reg(UC_MIPS_REG_PC, registers.pc);
  return registers;
}

std::vector<std::uint8_t> Run::kernel_bytes() const {
  std::uint32_t size = 0;
  const std::uint64_t size_word = map_.static_data.begin + 24;  // `kernel_size`
  if (size_word <= 0xfffffffc) size = word_at(static_cast<std::uint32_t>(size_word));
  size = std::min(size, max_kernel_size);
  const std::size_t begin = kernel_entry & 0x1fffffff;
  const std::size_t end = std::min(ram_.size(), begin + size);
  return {ram_.begin() + begin, ram_.begin() + end};
}

uc_err Run::run_from(std::uint32_t start) {
  stop_ = Stop::none;
  stop_detail_.clear();
  return uc_emu_start(uc_, start, never_reached, 0, 0);
}

void Run::stop(Stop why, std::string detail) {
  if (stop_ != Stop::none) return;
  stop_ = why;
  stop_detail_ = std::move(detail);
  uc_emu_stop(uc_);
}

void Run::violation(std::string sentence) {
  violations_.push_back(handed_off_ ? "After the hand-off: " + sentence : std::move(sentence));
}

void Run::collect_uart_violations() {
  const auto& sentences = uart_.violations();
  for (; uart_violations_seen_ < sentences.size(); ++uart_violations_seen_) {
    violation(sentences[uart_violations_seen_]);
  }
}

void Run::guard_violation(int type, std::uint64_t address, int size, const std::string& why) {
  if (handed_off_ || in_stub_ || stop_ != Stop::none) return;
  std::string sentence = std::to_string(size * 8) + "-bit " + access_name(type) + " at " +
                         hex32(static_cast<std::uint32_t>(address)) + " (pc " +
                         hex32(access_pc(type == UC_MEM_WRITE, address, size)) + ", " +
                         region_name(map_, address) + "): " + why;
  violation(sentence);
  stop(Stop::violation, "The memory guard stopped the run: " + sentence);
}

// Unicorn's memory hooks see the pc as it was last saved, at the block's start or after a call.
// The instruction making the access is the first load or store from there to the block's end
// of the same direction and width whose base register plus offset gives the address (the
// registers hold their values before the access).
std::uint32_t Run::access_pc(bool store, std::uint64_t address, int size) const {
  const std::uint32_t saved = pc();
  const std::uint32_t end = block_start_ + 4 * block_instructions_;
  if (saved < block_start_ || saved >= end) return saved;
  for (std::uint32_t at = saved; at < end; at += 4) {
    const std::uint32_t word = word_at(at);
    const MemoryAccess access = memory_access(word);
    if (access.size != static_cast<unsigned>(size) || access.store != store) continue;
    const std::uint32_t base = reg(UC_MIPS_REG_0 + static_cast<int>(base_register(word)));
    if (base + static_cast<std::uint32_t>(offset16(word)) == static_cast<std::uint32_t>(address)) {
      return at;
    }
  }
  return saved;
}

// The block that faulted was counted whole; only the instructions before `fault_pc` ran.
void Run::correct_count_to(std::uint32_t fault_pc) {
  const std::uint32_t done = (fault_pc - block_start_) / 4;
  if (fault_pc >= block_start_ && done < block_instructions_) {
    instructions_ -= block_instructions_ - done;
    block_instructions_ = done;
  }
}

void Run::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  const auto pc = static_cast<std::uint32_t>(address);
  if (run.in_stub_) {
    if (pc < stub_address || pc >= stub_address + 0x1000) uc_emu_stop(run.uc_);
    return;
  }
  if (!run.handed_off_ && pc == kernel_entry && run.ran_in_link_range_) {
    run.handed_off_ = true;
    run.stop(Stop::hand_off, "The loader entered the kernel at " + hex32(pc) + ".");
    return;
  }
  if (run.link_range_.contains(pc)) {
    run.ran_in_link_range_ = true;
    if (!run.boot_main_reached_ &&
        (!run.config_.link.boot_main || pc == *run.config_.link.boot_main)) {
      run.boot_main_reached_ = true;
      if (run.config_.link.boot_main) {
        for (std::uint32_t word = 0; word < 8; ++word) {
          run.static_data_at_boot_main_.push_back(
              run.word_at(static_cast<std::uint32_t>(run.map_.static_data.begin) + 4 * word));
        }
      }
      for (uc_hook hook : run.startup_hooks_) uc_hook_del(run.uc_, hook);
      run.startup_hooks_.clear();
    }
  }
  if (is_branch_to_self(run.word_at(pc), pc)) {
    run.stop(Stop::halt, "Halted in the loop at " + hex32(pc) + " (a branch to itself).");
    return;
  }
  const std::uint32_t count = size / 4;
  if (run.instructions_ + count > run.config_.budget) {
    run.stop(Stop::budget, "The budget of " + std::to_string(run.config_.budget) +
                               " instructions ran out at pc " + hex32(pc) + ".");
    return;
  }
  run.instructions_ += count;
  run.block_start_ = pc;
  run.block_instructions_ = count;
}

void Run::on_traced(uc_engine*, std::uint64_t address, std::uint32_t, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  if (run.handed_off_ || run.in_stub_) return;
  const auto pc = static_cast<std::uint32_t>(address);
  const std::uint32_t word = run.word_at(pc);  // what runs now, not what was loaded here
  TraceEntry entry{.pc = pc};
  if (is_cache(word)) {
    entry.kind = TraceKind::cache;
    entry.op = cache_op(word);
    entry.address = run.reg(UC_MIPS_REG_0 + static_cast<int>(base_register(word))) +
                    static_cast<std::uint32_t>(offset16(word));
  } else if (is_sync(word)) {
    entry.kind = TraceKind::sync;
    entry.op = (word >> 6) & 31;
  } else if (is_ehb(word)) {
    entry.kind = TraceKind::ehb;
  } else if (is_mtc0(word)) {
    entry.kind = TraceKind::cp0_write;
    entry.reg = rd_register(word);
    entry.select = cp0_select(word);
    entry.value = run.reg(UC_MIPS_REG_0 + static_cast<int>(rt_register(word)));
  } else if (is_di_or_ei(word)) {
    entry.kind = TraceKind::interrupt_control;
    entry.op = is_ei(word) ? 1 : 0;
    entry.value = run.reg(UC_MIPS_REG_CP0_STATUS);
  } else {
    return;
  }
  run.trace_.push_back(entry);
}

void Run::on_interrupt(uc_engine*, std::uint32_t number, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  if (run.in_stub_) {
    uc_emu_stop(run.uc_);
    return;
  }
  // Unicorn leaves the pc exact only for system calls (just past the syscall); for the others
  // the report names the block that faulted and counts only the blocks before it.
  std::string where = " in the block at " + hex32(run.block_start_);
  if (number == 17) {
    const std::uint32_t at = run.pc() - 4;
    run.correct_count_to(at);
    where = " at pc " + hex32(at);
  } else {
    run.correct_count_to(run.block_start_);
  }
  run.stop(Stop::exception, "The processor took " + std::string(exception_name(number)) +
                                " (exception " + std::to_string(number) + ")" + where + ".");
}

bool Run::on_unmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                      void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  const std::uint32_t pc = run.pc();
  if (!run.in_stub_) {
    if (type != UC_MEM_FETCH_UNMAPPED) run.correct_count_to(pc);
    run.stop(Stop::exception, "Bus error: " + std::to_string(size * 8) + "-bit " +
                                  access_name(type) + " at " +
                                  hex32(static_cast<std::uint32_t>(address)) + " (pc " + hex32(pc) +
                                  "), where the board has neither RAM nor a device.");
  }
  return false;
}

void Run::on_forbidden(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                       void* opaque) {
  static_cast<Run*>(opaque)->guard_violation(
      type, address, size, "the loader may use no memory outside its memory map.");
}

void Run::on_copy_target(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                         std::int64_t, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  if (run.map_.copies && !run.boot_main_reached_) return;  // startup's copy
  run.guard_violation(type, address, size,
                      run.map_.copies ? "the link range is written only by startup's copy."
                                      : "the image runs at its link address and is not copied.");
}

void Run::on_never_read(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                        void* opaque) {
  static_cast<Run*>(opaque)->guard_violation(type, address, size,
                                             "nothing reads the bytes after the image's end.");
}

void Run::on_startup_only(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  if (run.boot_main_reached_) return;
  run.guard_violation(type, address, size,
                      "startup touches only the image, its copy and the static data block.");
}

void Run::on_loaded_only(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                         std::int64_t, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  if (type == UC_MEM_READ && !run.boot_main_reached_) return;  // startup's copy
  run.guard_violation(type, address, size,
                      type == UC_MEM_READ ? "the image as loaded is read only by startup's copy."
                                          : "the image as loaded is never written.");
}

void Run::on_uart_access(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                         std::int64_t, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  run.uart_pc_ = run.access_pc(type == UC_MEM_WRITE, address, size);
}

std::uint64_t Run::on_uart_read(uc_engine*, std::uint64_t offset, unsigned size, void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  const std::uint32_t value =
      run.uart_.load(static_cast<std::uint32_t>(offset), size, run.uart_pc_);
  run.collect_uart_violations();
  return value;
}

void Run::on_uart_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                        void* opaque) {
  Run& run = *static_cast<Run*>(opaque);
  run.uart_.store(static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value),
                  run.uart_pc_);
  run.collect_uart_violations();
}

void Run::finish_phase(uc_err err, Outcome& outcome, std::string& detail) {
  if (err != UC_ERR_OK && stop_ == Stop::none) {
    stop_ = Stop::exception;
    stop_detail_ =
        std::string("The emulation stopped: ") + uc_strerror(err) + " (pc " + hex32(pc()) + ").";
  } else if (stop_ == Stop::none && is_wait(word_at(pc() - 4))) {
    // Unicorn returns from a `wait`; with interrupts off nothing would ever wake the processor.
    stop_ = Stop::halt;
    stop_detail_ = "Halted on the wait instruction at " + hex32(pc() - 4) + ".";
  } else if (stop_ == Stop::none) {
    stop_ = Stop::exception;
    stop_detail_ = "The emulation stopped for no known reason at pc " + hex32(pc()) + ".";
  }
  switch (stop_) {
    case Stop::hand_off:
      outcome = Outcome::handed_off;
      break;
    case Stop::halt:
      outcome = Outcome::halted;
      break;
    case Stop::violation:
      outcome = Outcome::violation;
      break;
    case Stop::budget:
      outcome = Outcome::budget;
      break;
    default:
      outcome = Outcome::exception;
      break;
  }
  detail = stop_detail_;
}

BoardResult Run::execute() {
  map_memory();
  load_image();
  resolve_memory_map();
  seed_registers();
  add_hooks();

  BoardResult result;
  result.memory_map = map_;
  const auto start = std::chrono::steady_clock::now();
  finish_phase(run_from(entry_), result.ended, result.detail);
  result.instructions = instructions_;
  result.registers = read_registers();
  result.trace = trace_;
  result.violations = violations_;
  result.outcome = result.violations.empty() ? result.ended : Outcome::violation;
  if (config_.capture_kernel) result.kernel = kernel_bytes();
  if (config_.capture_ram) result.ram = ram_;
  result.static_data_at_boot_main = static_data_at_boot_main_;

  if (handed_off_ && config_.continue_after_hand_off) {
    const std::size_t violations_before = violations_.size();
    result.console_at_hand_off = uart_.console().size();
    result.kernel_ran = true;
    const std::uint64_t before = instructions_;
    finish_phase(run_from(kernel_entry), result.kernel_outcome, result.kernel_detail);
    result.kernel_instructions = instructions_ - before;
    result.final_registers = read_registers();
    result.violations = violations_;
    if (violations_.size() > violations_before) result.kernel_outcome = Outcome::violation;
  }
  result.console = uart_.console();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::handed_off:
      return "handed-off";
    case Outcome::halted:
      return "halted";
    case Outcome::violation:
      return "violation";
    case Outcome::exception:
      return "exception";
    case Outcome::budget:
      return "budget";
  }
  return "unknown";
}

int exit_status(Outcome outcome) {
  switch (outcome) {
    case Outcome::handed_off:
      return 0;
    case Outcome::halted:
      return 2;
    case Outcome::violation:
      return 3;
    case Outcome::exception:
      return 4;
    case Outcome::budget:
      return 5;
  }
  return 1;
}

const char* gpr_name(unsigned n) {
  static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
                                        "t0",   "t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                        "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                        "t8",   "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
  return n < 32 ? names[n] : "?";
}

LinkValues read_link_values(const std::string& path) {
  std::optional<image::Elf32File> elf;
  try {
    elf.emplace(image::Elf32File::read(path));
  } catch (const std::exception& e) {
    throw BoardError(std::string("cannot read the linked loader: ") + e.what());
  }
  auto value = [&](const char* name) { return elf->symbol_value(name); };
  LinkValues values{value("startup"),   value("boot_main"),         value("stream_start"),
                    value("image_end"), value("static_data_start"), value("static_data_end"),
                    value("stack_top")};
  if (!values.image_end && !values.startup) {
    throw BoardError(path + " has neither `startup` nor `image_end`: is it the linked loader?");
  }
  return values;
}

BoardResult run_board(const BoardConfig& config) {
  Run run(config);
  return run.execute();
}

}  // namespace dravlin::board
