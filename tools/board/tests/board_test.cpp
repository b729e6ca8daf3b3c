// End-to-end runs of tiny MIPS programs on the board: what the previous stage sets up, the
// UART's protocol checks, the ways a run ends, the memory guard and the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/board/board.hpp"
#include "tools/board/report.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

// The defaults that the tests rely on: 32 MiB puts the end of RAM at 0x82000000 in KSEG0, so the
// link address 0x81800000 fits, and the budget ends a program that would loop forever.
BoardConfig board_for(const std::string& name) {
  BoardConfig config;
  config.image = read_file(BOARD_PROGRAMS "/" + name);
  config.ram_mib = 32;
  config.budget = 1'000'000;
  return config;
}

// Takes the link-time values from the program's .elf file, even where the test runs the raw .bin,
// which carries no symbols.
LinkValues mini_loader_values(const std::string& name = "mini_loader") {
  return read_link_values(BOARD_PROGRAMS "/" + name + ".elf");
}

std::uint32_t gpr(const Registers& registers, unsigned n) {
  return registers.gpr[n];
}
constexpr unsigned a0 = 4, t9 = 25, sp = 29;

TEST(BoardEntry, SeedsRegistersAndControlRegistersAsThePreviousStage) {
  // All zeros and all ones stand beside the defaults, so an argument that is masked or left at its
  // seed shows up.
  const std::array<std::uint32_t, 4> patterns[] = {
      default_arguments, {0, 0, 0, 0}, {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}};
  for (const auto& arguments : patterns) {
    BoardConfig config = board_for("halt.bin");
    config.arguments = arguments;
    const BoardResult result = run_board(config);
    EXPECT_EQ(result.outcome, Outcome::halted);
    // A branch to itself at the entry is taken for a halt before anything is counted, so the
    // registers below are still those the previous stage set.
    EXPECT_EQ(result.instructions, 0u);
    EXPECT_EQ(result.registers.pc, 0x80060000u);
    for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(gpr(result.registers, a0 + n), arguments[n]);
    // Covers s0 to s7, k0, k1, gp, fp and ra. The pattern depends on the register number (29 gives
    // 5eed1d1d in the demo kernel's output below), so swapped registers would show.
    for (unsigned n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 26u, 27u, 28u, 30u, 31u}) {
      EXPECT_EQ(gpr(result.registers, n), seed_pattern(n)) << gpr_name(n);
    }
    EXPECT_EQ(result.registers.status, default_status);
    // The low three bits of Config are K0, the cache mode of KSEG0; 2 means uncached. The mini
    // loader later changes it to 3, cacheable.
    EXPECT_EQ(result.registers.config & 7, 2u);
    EXPECT_TRUE(result.console.empty());
    EXPECT_TRUE(result.violations.empty());
  }
}

TEST(BoardEntry, TakesStatusAndConfigFromOptions) {
  BoardConfig config = board_for("halt.bin");
  config.status = 0x10400000;
  // Differs from the 0x80008482 that the exception test reads back only in the lowest bit, which
  // is inside K0.
  config.config = 0x80008483;
  const BoardResult result = run_board(config);
  EXPECT_EQ(result.registers.status, 0x10400000u);
  EXPECT_EQ(result.registers.config, 0x80008483u);

  // Asks for zeros in the upper bits too, which cannot be written, so the run must be refused
  // instead of starting with another Config than the one asked for.
  config.config = 0x00000003;  // only K0 is writable on this model
  EXPECT_THROW(run_board(config), BoardError);
}

TEST(BoardLoading, LoadsRawImagesWhereTheLoadRuleAllowsAndElfByProgramHeader) {
  // The entry address, a higher KSEG0 address, the same physical place through KSEG1, and the link
  // address. The pc check shows that a KSEG1 address is entered as given, not turned into its
  // KSEG0 twin.
  for (std::uint32_t address : {0x80060000u, 0x80800000u, 0xa0800000u, 0x81800000u}) {
    BoardConfig config = board_for("halt.bin");
    config.load_address = address;
    const BoardResult result = run_board(config);
    EXPECT_EQ(result.outcome, Outcome::halted);
    EXPECT_EQ(result.registers.pc, address);
  }
  // No load address is set here, since giving one with an ELF file is an error; 0x80400000 comes
  // from the file.
  BoardConfig elf = board_for("halt_high.elf");
  const BoardResult result = run_board(elf);
  EXPECT_EQ(result.outcome, Outcome::halted);
  EXPECT_EQ(result.registers.pc, 0x80400000u);
}

TEST(BoardLoading, RefusesImagesThePreviousStageCouldNotLoad) {
  // Each address breaks the rule in its own way: below KSEG0, not word-aligned, above KSEG1, and
  // 16 bytes short of the end of RAM, where an image rounded up to 32 bytes cannot fit.
  for (std::uint32_t address : {0x00100000u, 0x80060002u, 0xc0000000u, 0x81fffff0u}) {
    BoardConfig config = board_for("halt.bin");
    config.load_address = address;
    config.ram_mib = 32;
    EXPECT_THROW(run_board(config), BoardError) << std::hex << address;
  }
  BoardConfig truncated = board_for("halt_high.elf");
  // An ELF32 header takes 52 bytes, so 60 keep the magic number and the file is still read as ELF,
  // but its segments are cut off.
  truncated.image.resize(60);
  EXPECT_THROW(run_board(truncated), BoardError);
}

TEST(BoardUart, SendsEveryByteWhenTheLoaderWaits) {
  // A loader that waits must give the same output and no violation however long the transmitter
  // stays busy.
  for (std::uint32_t busy : {0u, 1u, 7u}) {
    BoardConfig config = board_for("uart.bin");
    config.thre_busy_loads = busy;
    const BoardResult result = run_board(config);
    EXPECT_EQ(result.outcome, Outcome::halted);
    EXPECT_EQ(result.console, "Hi\n");
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(result.violations.empty()) << result.violations.front();
  }
}

TEST(BoardUart, ReportsStoresMadeWithoutWaitingForThre) {
  const BoardResult result = run_board(board_for("uart_nowait.bin"));
  // The broken rule decides `outcome`, while `ended` keeps the way the program really stopped.
  EXPECT_EQ(result.outcome, Outcome::violation);
  EXPECT_EQ(result.ended, Outcome::halted);
  EXPECT_EQ(result.console, "Hi\n");  // the run goes on, so the console is whole
  // One violation for each of the three bytes sent. ASSERT ends the test on a shorter list, before
  // the index below could run past its end.
  ASSERT_EQ(result.violations.size(), 3u);
  EXPECT_NE(result.violations[1].find("without a load of the line status register"),
            std::string::npos);
}

TEST(BoardUart, ReportsOtherRegistersAndWidths) {
  const BoardResult result = run_board(board_for("uart_bad.bin"));
  EXPECT_EQ(result.outcome, Outcome::violation);
  ASSERT_EQ(result.violations.size(), 2u);
  EXPECT_NE(result.violations[0].find("8-bit store at UART address 0xb8020000"), std::string::npos);
  // The expected text includes the pc, so the report has to name the very instruction that made
  // the load.
  EXPECT_NE(result.violations[1].find("32-bit load at UART address 0xb8020004 (pc 0x8006002c)"),
            std::string::npos);
}

TEST(BoardEnd, StopsAtTheBudgetWithoutPassingIt) {
  BoardConfig config = board_for("budget.bin");  // loops back through 0x80060000
  config.budget = 999;
  BoardResult result = run_board(config);
  EXPECT_EQ(result.outcome, Outcome::budget);  // not a hand-off: never ran in the link range
  // The loop takes three instructions a round, and a block is not started if it would pass the
  // budget: 333 rounds make 999, and one more would make 1002. A budget of 1000 therefore stops at
  // the same place.
  EXPECT_EQ(result.instructions, 999u);
  config.budget = 1000;  // the next block of three would pass it
  result = run_board(config);
  EXPECT_EQ(result.instructions, 999u);
  // Register 8 goes up by one each round, so its distance from the seed confirms that 333 whole
  // rounds ran.
  EXPECT_EQ(gpr(result.registers, 8), seed_pattern(8) + 333);
}

TEST(BoardEnd, ARunawayFillsNeitherTheTraceNorTheViolationsWithoutBound) {
  BoardConfig config = board_for("runaway.bin");
  config.trace = true;
  // Far more than the trace can hold, so that the full trace ends the run first. That still counts
  // as the budget outcome, and the detail gives the reason.
  config.budget = 4 * most_trace_entries;
  const BoardResult result = run_board(config);
  EXPECT_EQ(result.outcome, Outcome::budget);
  EXPECT_NE(result.detail.find("The trace is full"), std::string::npos) << result.detail;
  EXPECT_EQ(result.trace.size(), most_trace_entries);

  config = board_for("runaway_bad.bin");
  config.budget = 10'000;
  // The first thousand violations and the closing line that says more followed.
  EXPECT_EQ(run_board(config).violations.size(), 1001u);
}

TEST(BoardEnd, TakesAWaitWithInterruptsOffForAHalt) {
  const BoardResult result = run_board(board_for("halt_wait.bin"));
  EXPECT_EQ(result.outcome, Outcome::halted);
  EXPECT_NE(result.detail.find("wait instruction at 0x80060000"), std::string::npos);
}

TEST(BoardEnd, ReportsExceptionsAndBusErrors) {
  const struct {
    const char* program;
    const char* words;
    std::uint64_t instructions;
  } cases[] = {
      {"fault_syscall.bin", "system call (exception 17) at pc 0x80060008", 2},
      {"fault_reserved.bin", "reserved-instruction", 0},  // the block that faulted is not counted
      {"fault_unmapped.bin", "Bus error: 32-bit load at 0x9e000000", 0},
      {"fault_unaligned.bin", "address error", 0},
      {"fault_delay_slot.bin", "system call (exception 17) at pc 0x8006000c", 3},
  };
  for (const auto& c : cases) {
    const BoardResult result = run_board(board_for(c.program));
    EXPECT_EQ(result.outcome, Outcome::exception) << c.program;
    EXPECT_NE(result.detail.find(c.words), std::string::npos) << result.detail;
    EXPECT_EQ(result.instructions, c.instructions) << c.program;
    EXPECT_EQ(result.registers.config, 0x80008482u) << c.program;  // CP0 still readable
  }
}

// The mini loader moves itself, prints "ok", writes an 8-byte kernel and enters it.
void expect_hand_off(const BoardResult& result, const std::array<std::uint32_t, 4>& arguments) {
  const LinkValues values = mini_loader_values();
  EXPECT_EQ(result.outcome, Outcome::handed_off) << result.detail;
  EXPECT_EQ(result.console, "ok");
  EXPECT_TRUE(result.violations.empty()) << result.violations.front();
  EXPECT_EQ(result.registers.pc, kernel_entry);
  EXPECT_EQ(gpr(result.registers, t9), kernel_entry);
  // The kernel is entered from a loader frame 16 bytes below the top of the stack. The stack_top
  // value is optional and must be present in the .elf file for this to be read.
  EXPECT_EQ(gpr(result.registers, sp), *values.stack_top - 16);
  for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(gpr(result.registers, a0 + n), arguments[n]);
  // Registers s0 to s7 must reach the kernel with their seeds, so the loader has to leave them
  // alone or restore them.
  for (unsigned n = 16; n < 24; ++n) EXPECT_EQ(gpr(result.registers, n), seed_pattern(n));
  // These are the values that the loader writes itself, as the trace test below shows, not those
  // it was entered with.
  EXPECT_EQ(result.registers.status, 0x1040ff00u);
  EXPECT_EQ(result.registers.config & 7, 3u);
  EXPECT_EQ(result.registers.cause, 0u);
}

TEST(BoardHandOff, DetectedFromEveryLoadPlace) {
  struct Place {
    const char* image;
    std::uint32_t load_address;
  };
  // Zero until the first place has run; that run's count then becomes the reference for the
  // others.
  std::uint64_t copying_instructions = 0;
  for (const Place& place :
       {Place{"mini_loader_form.elf", 0}, Place{"mini_loader.bin", 0x80060000},
        Place{"mini_loader.bin", 0x80800000}, Place{"mini_loader.bin", 0xa0800000}}) {
    BoardConfig config = board_for(place.image);
    // Zero marks the ELF file, which names its own address and would be refused with this option
    // set.
    if (place.load_address) config.load_address = place.load_address;
    const BoardResult result = run_board(config);
    expect_hand_off(result, default_arguments);
    if (copying_instructions == 0) copying_instructions = result.instructions;
    EXPECT_EQ(result.instructions, copying_instructions) << place.image;  // same path, same count
  }
  BoardConfig at_link = board_for("mini_loader.bin");
  // Already at its link address, the loader has nothing to move, so it is kept out of the loop
  // above, which expects equal counts.
  at_link.load_address = link_address;
  const BoardResult result = run_board(at_link);
  expect_hand_off(result, default_arguments);
  EXPECT_LT(result.instructions, copying_instructions);  // no copy, no cache pass
}

TEST(BoardHandOff, ContinuesIntoTheKernelAndCapturesIt) {
  BoardConfig config = board_for("mini_loader_form.elf");
  config.continue_after_hand_off = true;
  config.capture_kernel = true;
  const BoardResult result = run_board(config);
  // Letting the kernel run on does not change the loader's verdict; how the kernel ended is kept
  // in kernel_outcome.
  EXPECT_EQ(result.outcome, Outcome::handed_off);
  EXPECT_TRUE(result.kernel_ran);
  EXPECT_EQ(result.kernel_outcome, Outcome::halted);  // the kernel is `b .`
  // Still the snapshot taken at the hand-off, not the state in which the kernel halted.
  EXPECT_EQ(result.registers.pc, kernel_entry);
  // Big-endian 0x1000ffff is beq $0, $0, -1, which is_branch_to_self takes for a halt: opcode 4,
  // equal registers, offset -1. The zero word after it is the nop in its delay slot.
  EXPECT_EQ(result.kernel, (std::vector<std::uint8_t>{0x10, 0x00, 0xff, 0xff, 0, 0, 0, 0}));
}

TEST(BoardTrace, RecordsTheControlSequenceInOrder) {
  BoardConfig config = board_for("mini_loader_form.elf");
  config.trace = true;
  config.link = mini_loader_values();
  const BoardResult result = run_board(config);
  expect_hand_off(result, default_arguments);
  std::vector<std::string> seen;
  for (const TraceRun& run : summarise_trace(result.trace)) {
    seen.push_back(run.cache_pass
                       ? "pass " + hex(run.first_line) + " " + std::to_string(run.lines)
                       : describe(run.entry).substr(0, describe(run.entry).find(" (pc")));
  }
  // The pass works in 32-byte cache lines, from the link address up to the static data.
  const std::uint32_t lines = (*config.link.static_data_start - link_address) / 32;
  // The order is what is tested. The first pass covers the image just copied and is followed by
  // the sync; the last covers the 8-byte kernel, which fits in one line at 0x80060000.
  const std::vector<std::string> expected = {"mtc0 WatchLo = 0x00000000",
                                             "mtc0 WatchHi = 0x00000000",
                                             "mtc0 Cause = 0x00000000",
                                             "mtc0 Status = 0x1040ff00",
                                             "ehb",
                                             "mtc0 Config = 0x80008483",
                                             "mtc0 Count = 0x00000000",
                                             "mtc0 Compare = 0x00000000",
                                             "ehb",
                                             "pass 0x81800000 " + std::to_string(lines),
                                             "sync",
                                             "pass 0x80060000 1"};
  EXPECT_EQ(seen, expected);
}

TEST(BoardTrace, SkipsTheCopyOnTheLinkPathAndWorksWithoutSymbols) {
  BoardConfig config = board_for("mini_loader.bin");
  config.load_address = link_address;
  config.trace = true;  // link-time values derived from the image's size
  const BoardResult result = run_board(config);
  expect_hand_off(result, default_arguments);
  const auto runs = summarise_trace(result.trace);
  // Two fewer than the twelve in the test above: the image's cache pass and the sync go away with
  // the copy. ASSERT also keeps back() from being called on an empty list.
  ASSERT_EQ(runs.size(), 10u);  // the eight mtc0 and two ehb, no sync
  EXPECT_TRUE(runs.back().cache_pass);
}

TEST(BoardGuard, StopsAtLoadsAndStoresOutsideTheMemoryMap) {
  const struct {
    const char* program;
    const char* words;
  } cases[] = {
      {"mini_loader_bad_read", "32-bit load at 0x80010000"},
      {"mini_loader_late_write", "the link range is written only by startup's copy"},
      {"mini_loader_early_stack", "(pc 0x80060050, the stack): startup touches only"},
      {"mini_loader_early_output", "the kernel output area): startup touches only"},
  };
  for (const auto& c : cases) {
    BoardConfig config = board_for(c.program + std::string(".bin"));
    // Each faulty loader is linked on its own, so the guard needs that program's values and not
    // those of the plain mini loader.
    config.link = mini_loader_values(c.program);
    // The same image must first reach the hand-off untraced, which shows that the bad access alone
    // does not stop the loader and that it is the guard that ends the second run.
    EXPECT_EQ(run_board(config).outcome, Outcome::handed_off) << "plain mode does not guard";
    config.trace = true;
    const BoardResult result = run_board(config);
    EXPECT_EQ(result.outcome, Outcome::violation) << c.program;
    EXPECT_EQ(result.ended, Outcome::violation);
    // The guard stops at the first bad access, so there is exactly one violation, unlike the UART
    // rules, after which the run goes on.
    ASSERT_EQ(result.violations.size(), 1u);
    EXPECT_NE(result.violations[0].find(c.words), std::string::npos) << result.violations[0];
  }
}

TEST(DemoKernel, PrintsItsEntryStateWhenEnteredDirectly) {
  BoardConfig config;
  config.image = read_file(DEMO_KERNEL);
  // Four different values, so that arguments passed in the wrong order would change the printed
  // text.
  config.arguments = {0x00000000, 0xffffffff, 0x12345678, 0x9abcdef0};
  config.ram_mib = 16;
  const BoardResult result = run_board(config);
  EXPECT_EQ(result.outcome, Outcome::halted);
  EXPECT_TRUE(result.violations.empty());
  // With no loader in between, sp, t9 and ra still hold their seeds, which carry the register
  // number: 0x1d is 29, 0x19 is 25 and 0x1f is 31. Status is the board's default, as none is
  // configured here.
  const std::string expected =
      "\n\rHello from the Dravlin demo kernel!\n\rEntered with:\n\r"
      "  a0=00000000 a1=ffffffff a2=12345678 a3=9abcdef0\n\r"
      "  sp=5eed1d1d t9=5eed1919 ra=5eed1f1f\n\r"
      "  Status=0040ff1f\n\rDemo kernel halted.\n\r";
  EXPECT_EQ(result.console, expected);
}

}  // namespace
}  // namespace dravlin::board
