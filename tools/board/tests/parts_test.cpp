// The board's pieces on their own: the UART model, the trace's compact form, the memory map's
// ranges and the ELF reader.
#include <gtest/gtest.h>

#include "tools/board/board.hpp"
#include "tools/board/elf_file.hpp"
#include "tools/board/memory_map.hpp"
#include "tools/board/trace.hpp"
#include "tools/board/uart.hpp"
#include "tools/support/files.hpp"

namespace dravlin::board {
namespace {

// With two busy loads, the store makes the next two loads return 0 and the third 0x60, THRE and
// TEMT together; only then may 'a' be stored. The callback fails the test, so this correct
// sequence must produce no sentence.
TEST(UartModel, KeepsThreClearForTheConfiguredLoadsAfterEachStore) {
  Uart uart(2, [](const std::string& sentence) { ADD_FAILURE() << sentence; });
  EXPECT_EQ(uart.load(0x14, 4, 0), 0x60u);  // idle at reset
  uart.store(0, 4, 0xffffffe9, 0);          // bits 0-7 are the character
  EXPECT_EQ(uart.load(0x14, 4, 0), 0u);
  EXPECT_EQ(uart.load(0x14, 4, 0), 0u);
  EXPECT_EQ(uart.load(0x14, 4, 0), 0x60u);
  uart.store(0, 4, 'a', 0);
  // The literal is split because 'a' is a hex digit too and would be read as part of the escape
  // before it.
  EXPECT_EQ(uart.console(),
            "\xe9"
            "a");
}

// Both stores are misuses: the first has no load before it, and the only load between them is used
// up by the busy count and returns 0. The first violation does not stop the model, which still
// takes the character and becomes busy.
TEST(UartModel, AStoreNeedsASeenThreSinceThePreviousStore) {
  std::vector<std::string> violations;
  Uart uart(1, [&](const std::string& sentence) { violations.push_back(sentence); });
  uart.store(0, 4, 'x', 0x80060010);     // no load before the first store
  EXPECT_EQ(uart.load(0x14, 4, 0), 0u);  // busy: this load did not see THRE
  uart.store(0, 4, 'y', 0);
  ASSERT_EQ(violations.size(), 2u);
  EXPECT_NE(violations[0].find("0x78 was stored to THR (pc 0x80060010)"), std::string::npos);
}

TraceEntry cache(std::uint32_t op, std::uint32_t address) {
  return {.kind = TraceKind::cache, .op = op, .address = address};
}

std::vector<TraceEntry> line_pairs(std::uint32_t first, unsigned lines) {
  std::vector<TraceEntry> entries;
  for (unsigned i = 0; i < lines; ++i) {
    entries.push_back(cache(0x15, first + 32 * i));
    entries.push_back(cache(0x10, first + 32 * i));
  }
  return entries;
}

// Six cache entries and a sync become two runs. The last line is 0x80060000 + 2 * 32 = 0x80060040,
// the start of the third line and not its end.
TEST(TraceSummary, FoldsAscendingLinePairsIntoOnePass) {
  auto entries = line_pairs(0x80060000, 3);
  entries.push_back({.kind = TraceKind::sync});
  const auto runs = summarise_trace(entries);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].cache_pass);
  EXPECT_EQ(runs[0].lines, 3u);
  EXPECT_EQ(runs[0].first_line, 0x80060000u);
  EXPECT_EQ(runs[0].last_line, 0x80060040u);
  EXPECT_EQ(describe(runs[0]), "cache pass, 3 lines D then I from 0x80060000 to 0x80060040");
}

TEST(TraceSummary, KeepsBrokenPatternsVisible) {
  auto entries = line_pairs(0x80060000, 1);
  const auto skip = line_pairs(0x80060040, 1);  // a line left out
  entries.insert(entries.end(), skip.begin(), skip.end());
  entries.push_back(cache(0x10, 0x80060060));  // I without D
  entries.push_back(cache(0x15, 0x80060080));  // D alone
  const auto runs = summarise_trace(entries);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].lines, 1u);
  EXPECT_EQ(runs[1].first_line, 0x80060040u);
  EXPECT_FALSE(runs[2].cache_pass);
  EXPECT_FALSE(runs[3].cache_pass);
  EXPECT_TRUE(summarise_trace({}).empty());
}

TEST(MemoryMap, GuardLeavesOnlyTheRegionsAndTheUartOpen) {
  MemoryMap map;
  map.loaded = {0x80060000, 0x800601a0};
  map.link_image = {0x81800000, 0x81800181};
  map.gap = {0x81800181, 0x818001a0};
  map.static_data = {0x818001a0, 0x818001c0};
  map.stack = {0x818001c0, 0x818021c0};
  map.workspace = {0x818021c0, 0x818021c0 + workspace_bytes(0x5d)};
  map.kernel_output = {0x80060000, 0x80060008};
  map.copies = true;
  const GuardPlan plan = plan_guard(map);
  auto forbidden = [&](std::uint64_t address) {
    for (const auto& range : plan.forbidden) {
      if (range.contains(address)) return true;
    }
    return false;
  };
  // Ranges exclude their end, so the probes sit on both sides of the edges: 0x8006019c is the last
  // word of the loaded image and 0x800601a0 the first one past it.
  for (std::uint64_t open : {0x80060000ull, 0x8006019cull, 0x81800000ull, 0x8180019full,
                             0x818021bfull, 0x818021c0ull + 31959, 0xb8020000ull, 0xb8020014ull}) {
    EXPECT_FALSE(forbidden(open)) << std::hex << open;
  }
  // Of the UART's page only the two register words are open, and only through KSEG1: 0x98020000 is
  // the same physical address as 0xb8020000 through KSEG0 and must be closed.
  for (std::uint64_t closed : {0x0ull, 0x8005fffcull, 0x800601a0ull, 0x818021c0ull + 31960,
                               0xb8020004ull, 0x98020000ull, 0xfffffffcull}) {
    EXPECT_TRUE(forbidden(closed)) << std::hex << closed;
  }
  ASSERT_EQ(plan.loaded_only.size(), 1u);  // the loaded image beyond the kernel's 8 bytes
  EXPECT_EQ(plan.loaded_only[0].begin, 0x80060008u);
  EXPECT_EQ(plan.startup_unwritten.begin, 0x80060000u);  // read by the copy, written by no one
  EXPECT_EQ(plan.startup_unwritten.end, 0x80060008u);
  ASSERT_EQ(plan.startup_untouched.size(), 2u);  // the kernel's 8 bytes lie in the loaded image
  EXPECT_EQ(plan.startup_untouched[0].begin, map.stack.begin);
  EXPECT_EQ(plan.startup_untouched[1].end, map.workspace.end);
  // 4 * (1846 + 6144) = 31960, which is why byte 31959 of the workspace is open above and byte
  // 31960 is closed.
  EXPECT_EQ(workspace_bytes(0x5d), 4u * (1846 + 768 * 8));
  EXPECT_EQ(workspace_bytes(225), 12'590'296u);  // the largest, lc 8 and lp 4
}

TEST(ElfFile, ReadsSymbolsAndRejectsDamagedFiles) {
  const std::string path = std::string(BOARD_PROGRAMS) + "/mini_loader.elf";
  const LinkValues link = read_link_values(path);
  EXPECT_EQ(link.startup, 0x81800000u);
  // The optionals are dereferenced below, so a missing symbol must end the test here.
  ASSERT_TRUE(link.static_data_start && link.static_data_end && link.stack_top);
  EXPECT_EQ(*link.static_data_start % 32, 0u);
  EXPECT_EQ(*link.stack_top, *link.static_data_end + 8192);
  EXPECT_THROW(read_link_values(path + ".missing"), std::runtime_error);

  const Bytes bytes = read_file(path);
  const ElfImage image = read_elf_image(bytes);
  EXPECT_EQ(image.entry, 0x81800000u);
  ASSERT_FALSE(image.segments.empty());
  EXPECT_EQ(image.segments[0].address, 0x81800000u);

  // Three bytes are shorter than the ELF magic, and 40 are shorter than the 52-byte ELF header.
  for (std::size_t size : {std::size_t{3}, std::size_t{40}, bytes.size() / 2}) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
    EXPECT_THROW(read_elf_image(cut), BoardError) << size;
  }
  const auto damaged = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> copy = bytes;
    copy[at] = value;
    return copy;
  };
  EXPECT_THROW(read_elf_image(damaged(5, 1)), BoardError);  // little-endian
  // e_phoff is the big-endian word at byte 28; its low half is enough while the table starts below
  // 64 KiB.
  const std::size_t phoff = std::size_t{bytes[30]} << 8 | bytes[31];
  // Byte 4 of a program header is the top byte of p_offset, so the segment now starts at
  // 0x7f000000 or later.
  EXPECT_THROW(read_elf_image(damaged(phoff + 4, 0x7f)), BoardError);  // segment past the end
}

}  // namespace
}  // namespace dravlin::board
