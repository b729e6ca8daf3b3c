// Puts the board together and follows a run from block to block until it ends.
#include "tools/board/board.hpp"

#include <algorithm>
#include <chrono>

#include "tools/board/control_registers.hpp"
#include "tools/board/faults.hpp"
#include "tools/board/memory_guard.hpp"
#include "tools/board/mips_decode.hpp"
#include "tools/board/previous_stage.hpp"
#include "tools/board/tracer.hpp"
#include "tools/board/uart_port.hpp"

namespace dravlin::board {
namespace {

// Members are built in declaration order, and each step needs the earlier ones: the log takes the
// engine, the image is loaded into the engine, and the memory map is resolved from the loaded
// bytes. The engine and UART callbacks capture this, so a Run must stay where it was constructed.
class Run {
 public:
  explicit Run(const BoardConfig& config);
  BoardResult execute();

 private:
  void on_block(std::uint32_t pc, std::uint32_t size);
  void enter_main_sequence();
  Ending run_from(std::uint32_t start);
  void run_loader();
  void run_kernel();
  std::optional<std::uint32_t> recorded_kernel_size() const;

  const BoardConfig& config_;
  Engine engine_{config_.ram_mib};
  RunLog log_{engine_};
  Uart uart_{config_.thre_busy_loads, [this](const std::string& text) { log_.violation(text); }};
  const LoadedImage image_ = load_image(engine_, config_);
  const MemoryMap map_ = resolve_memory_map(config_.link, image_.bytes, image_.address);
  std::optional<MemoryGuard> guard_;
  bool ran_in_link_range_ = false;
  BoardResult result_;
};

Run::Run(const BoardConfig& config) : config_(config) {
  map_control_stubs(engine_);
  seed_registers(engine_, config);
  connect_uart(engine_, log_, uart_);
  watch_faults(engine_, log_);
  engine_.on_block([this](std::uint32_t pc, std::uint32_t size) { on_block(pc, size); });
  if (config.trace) {
    record_trace(engine_, log_, uart_, image_, config.link.stream_start, result_.trace);
    guard_.emplace(engine_, log_, map_);
  }
}

void Run::on_block(std::uint32_t pc, std::uint32_t size) {
  // A raw image loads at kernel_entry by default, so reaching that address counts as the hand-off
  // only after code has run in the link range. The phase test lets run_kernel start at the same
  // address without stopping again. Stopping before count_block keeps the kernel's first block out
  // of the loader's count.
  if (pc == kernel_entry && ran_in_link_range_ && log_.phase != Phase::kernel) {
    log_.phase = Phase::kernel;
    return log_.stop(Outcome::handed_off, "The loader entered the kernel at " + hex(pc) + ".");
  }
  if (log_.phase == Phase::startup && pc >= link_address && pc < map_.static_data.begin) {
    ran_in_link_range_ = true;
    // Without a known boot_main, value_or(pc) makes the first block in the link range start the
    // main sequence.
    if (pc == config_.link.boot_main.value_or(pc)) enter_main_sequence();
  }
  if (is_branch_to_self(engine_.word_at(pc), pc)) {
    return log_.stop(Outcome::halted,
                     "Halted in the loop at " + hex(pc) + " (a branch to itself).");
  }
  // size is in bytes, four per instruction. With a budget of 100 and 98 counted, an 8-byte block
  // still runs, while a 12-byte one would make 101 and stops the run at 98.
  if (log_.instructions() + size / 4 > config_.budget) {
    return log_.stop(Outcome::budget, "The budget of " + std::to_string(config_.budget) +
                                          " instructions ran out at pc " + hex(pc) + ".");
  }
  log_.count_block(pc, size);
}

void Run::enter_main_sequence() {
  log_.phase = Phase::main_sequence;
  if (guard_) guard_->end_startup();
  if (!config_.link.boot_main) return;
  BootMainEntry& entry = result_.at_boot_main.emplace();
  for (unsigned n = 0; n < 32; ++n) entry.gpr[n] = engine_.gpr(n);
  // Copies eight words; the last two, at offsets 24 and 28, are the ones recorded_kernel_size
  // reads later.
  auto address = static_cast<std::uint32_t>(map_.static_data.begin);
  for (std::uint32_t& word : entry.static_data) {
    word = engine_.word_at(address);
    address += 4;
  }
}

Ending Run::run_from(std::uint32_t start) {
  // Clears the loader's ending, which the kernel's run would otherwise return as its own.
  log_.ending.reset();
  const uc_err err = engine_.run(start);
  if (log_.ending) return *log_.ending;
  const std::uint32_t pc = engine_.pc();
  // Unicorn returns from a `wait`; with interrupts off nothing would ever wake the processor.
  if (err == UC_ERR_OK && is_wait(engine_.word_at(pc - 4))) {
    return {Outcome::halted, "Halted on the wait instruction at " + hex(pc - 4) + "."};
  }
  const std::string reason = err == UC_ERR_OK ? "no known reason" : uc_strerror(err);
  return {Outcome::exception, "The emulation stopped: " + reason + " (pc " + hex(pc) + ")."};
}

// `kernel_size` of the static data block, provided that the block is where the map has it: then
// `kernel_load_address` follows it, and a hand-off leaves sp just below the map's stack top.
std::optional<std::uint32_t> Run::recorded_kernel_size() const {
  const auto block = static_cast<std::uint32_t>(map_.static_data.begin);
  // The word at offset 28 must hold the kernel's address; anything else means the block is not
  // there or not filled in yet.
  if (engine_.word_at(block + 28) != kernel_entry) return std::nullopt;
  if (map_.guessed && log_.phase == Phase::kernel &&
      engine_.reg(UC_MIPS_REG_SP) != map_.stack.end - 16) {
    return std::nullopt;
  }
  // The cap keeps a wild value from stretching the captured kernel area past link_address.
  return std::min(engine_.word_at(block + 24), most_kernel_bytes);
}

void Run::run_loader() {
  const Ending ending = run_from(image_.entry);
  // Must precede the violation count below, so that anything it logs still changes the outcome.
  if (guard_) guard_->check_verdict();
  result_.ended = ending.outcome;
  result_.outcome = log_.violation_count() == 0 ? ending.outcome : Outcome::violation;
  result_.detail = ending.detail;
  result_.instructions = log_.instructions();
  result_.registers = read_registers(engine_);
  result_.kernel_size = recorded_kernel_size();
  const Bytes& ram = engine_.ram();
  if (config_.capture_kernel) {
    const std::size_t begin = physical(kernel_entry);
    // An unknown size gives end equal to begin, hence an empty capture. A size of 0x1000 copies
    // physical 0x60000 up to 0x61000, cut off at the end of RAM.
    const std::size_t end = std::min(ram.size(), begin + result_.kernel_size.value_or(0));
    result_.kernel.assign(ram.begin() + begin, ram.begin() + end);
  }
  if (config_.capture_ram) result_.ram = ram;
}

void Run::run_kernel() {
  // The kernel is judged only by violations added after this point, not by the loader's.
  const std::uint64_t violations_before = log_.violation_count();
  result_.console_at_hand_off = uart_.console().size();
  result_.kernel_ran = true;
  const Ending ending = run_from(kernel_entry);
  result_.kernel_outcome =
      log_.violation_count() == violations_before ? ending.outcome : Outcome::violation;
  result_.kernel_detail = ending.detail;
  // The log counts across both runs, so the loader's share is subtracted; the budget likewise
  // covers both together.
  result_.kernel_instructions = log_.instructions() - result_.instructions;
  result_.final_registers = read_registers(engine_);
}

BoardResult Run::execute() {
  const auto start = std::chrono::steady_clock::now();
  run_loader();
  // Tests ended rather than outcome, so a loader that logged violations but still handed off gets
  // its kernel run.
  if (result_.ended == Outcome::handed_off && config_.continue_after_hand_off) run_kernel();
  result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result_.memory_map = map_;
  result_.violations = log_.violations();
  result_.console = uart_.console();
  // A member is not moved implicitly on return, and the result may hold all of RAM. This empties
  // result_, so execute can be called only once.
  return std::move(result_);
}

}  // namespace

BoardResult run_board(const BoardConfig& config) {
  return Run(config).execute();
}

}  // namespace dravlin::board
