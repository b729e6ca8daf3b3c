// The whole loader, from the image's first instruction to the kernel's, on the board emulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "boot/tests/boot_checks.hpp"
#include "image/tests/elf_form_checks.hpp"
#include "tools/board/board.hpp"

namespace dravlin::boot_tests {
namespace {

using board::BoardResult;
using board::link_address;
using board::Outcome;

constexpr unsigned a0 = 4, t9 = 25, k0 = 26, gp = 28, sp = 29, fp = 30, ra = 31;

TEST(BootFlow, TheImageFollowsTheMemoryMap) {
  const Image& image = small_image();
  image::testing::expect_elf_form(image.elf, image.raw);
  const std::uint32_t stream_start = *image.link.stream_start;
  const std::uint32_t image_end = *image.link.image_end;
  EXPECT_EQ(*image.link.startup, link_address);
  EXPECT_EQ(stream_start % 4, 0u);
  EXPECT_EQ(image_end, link_address + image.raw.size());
  EXPECT_EQ(*image.link.static_data_start, (image_end + 31) & ~31u);
  EXPECT_EQ(*image.link.static_data_end, *image.link.static_data_start + 32);
  EXPECT_EQ(*image.link.stack_top, *image.link.static_data_end + 8192);
  // The stream stands in the image as the image build made it: its header first.
  const std::size_t offset = stream_start - link_address;
  EXPECT_EQ(image.raw[offset], 0x6d);  // lc 1, lp 2, pb 2

  // Each literal stands on its own, padded to four bytes: the empty one is no other's tail.
  std::vector<std::string> literals;
  for (std::size_t at = 0; at < image.literals.size(); at += (literals.back().size() + 4) & ~3u) {
    literals.push_back(image::testing::c_string_at(image.literals, at));
  }
  EXPECT_EQ(literals.size(), 11u);
  EXPECT_EQ(std::count(literals.begin(), literals.end(), ""), 1);
}

TEST(BootFlow, ElfFormHandsOffWithTheRegistersItWasGiven) {
  board::BoardConfig config = elf_boot(small_image());
  config.capture_ram = true;
  const BoardResult result = board::run_board(config);
  expect_clean_hand_off(result, small_kernel());

  const board::Registers& regs = result.registers;
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(regs.gpr[a0 + i], board::default_arguments[i]);
  EXPECT_EQ(regs.pc, kernel_base);
  EXPECT_EQ(regs.gpr[t9], kernel_base);
  EXPECT_EQ(regs.gpr[sp], *small_image().link.stack_top - 16);
  for (unsigned s = 16; s <= 23; ++s)
    EXPECT_EQ(regs.gpr[s], board::seed_pattern(s)) << "s" << s - 16;
  for (unsigned r : {fp, gp, k0, k0 + 1}) EXPECT_EQ(regs.gpr[r], board::seed_pattern(r)) << r;
  // ra is the return address of startup's branch-and-link, at the run address.
  EXPECT_GE(regs.gpr[ra], kernel_base);
  EXPECT_LT(regs.gpr[ra], kernel_base + 0x100);
  EXPECT_EQ(regs.status, 0x1040ff00u);
  EXPECT_EQ(regs.config & 7, 3u);

  EXPECT_GT(deepest_stack_use(result), 16u);
  EXPECT_LT(deepest_stack_use(result), 8192u);

  // Beyond the kernel the output area holds what it held before.
  const std::uint32_t end = kernel_base + static_cast<std::uint32_t>(small_kernel().size());
  for (std::uint32_t word = (end + 3) & ~3u; word < end + 4096; word += 4) {
    ASSERT_EQ(ram_word(result, word), board::ram_fill_pattern) << std::hex << word;
  }
}

TEST(BootFlow, DamagedStreamsNeverCrashTheLoader) {
  const Bytes good = marked_stream(mips_kernel(2000, 11), 2000);
  std::uint32_t state = 12345;
  for (int round = 0; round < 12; ++round) {
    Bytes damaged = good;
    for (int flips = 0; flips <= round % 3; ++flips) {
      state = state * 1664525u + 1013904223u;
      const std::size_t at = 13 + (state >> 8) % (damaged.size() - 13);
      damaged[at] ^= static_cast<std::uint8_t>(1u << (state & 7));
    }
    SCOPED_TRACE(round);
    const BoardResult result = board::run_board(elf_boot(build_image_from_stream(damaged)));
    EXPECT_TRUE(result.violations.empty()) << result.violations.front();
    if (result.outcome == Outcome::handed_off) {
      EXPECT_EQ(result.console, success_transcript);
    } else {
      EXPECT_EQ(result.outcome, Outcome::halted) << result.detail;
      EXPECT_EQ(result.console, data_error_transcript);
    }
  }
}

TEST(BootFlow, ExtremePropertiesBoot) {
  const Bytes kernel = mips_kernel(40000, 5);
  for (const image::StreamSettings& settings :
       {image::StreamSettings{0, 0, 0}, image::StreamSettings{8, 4, 4}}) {
    SCOPED_TRACE(settings.lc);
    const BoardResult result = board::run_board(elf_boot(build_image(kernel, settings), false));
    expect_clean_hand_off(result, kernel);
  }
}

// Every byte of an incompressible kernel costs alike, so a small one tells what the largest takes.
TEST(BootFlow, TheDefaultBudgetIsEnoughForAnIncompressibleKernel) {
  Bytes kernel(100'000);
  std::generate(kernel.begin(), kernel.end(), std::mt19937());
  const BoardResult result = board::run_board(elf_boot(build_image(kernel), false));
  expect_clean_hand_off(result, kernel);
  EXPECT_LT(result.instructions * kernel_room / kernel.size(), board::default_budget);
}

// A 15.9 MB kernel with its root filesystem, and one that ends right below the loader.
TEST(BootFlow, LargeKernelsBoot) {
  for (std::size_t size : {std::size_t{15'922'405}, std::size_t{kernel_room}}) {
    SCOPED_TRACE(size);
    // Real code for the first megabytes, then a long stretch that compresses fast, so that the
    // image build stays quick while the decoder still writes every byte of the area.
    Bytes kernel = mips_kernel(4 * 1024 * 1024, 9);
    kernel.resize(size, 0);
    for (std::size_t i = kernel.size() - 1; i >= 4 * 1024 * 1024; i -= 4093) {
      kernel[i] = static_cast<std::uint8_t>(i);
    }
    board::BoardConfig config = elf_boot(build_image(kernel), false);
    config.budget = 30 * size;
    expect_clean_hand_off(board::run_board(config), kernel);
  }
}

}  // namespace
}  // namespace dravlin::boot_tests
