// The whole loader, from the image's first instruction to the kernel's, on the board emulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "boot/tests/boot_images.hpp"
#include "image/tests/elf_form_checks.hpp"
#include "tools/board/board.hpp"
#include "tools/board/trace.hpp"

namespace dravlin::boot_tests {
namespace {

using board::BoardResult;
using board::Outcome;
using board::TraceKind;
using board::TraceRun;

constexpr std::uint32_t link_address = 0x81800000;
constexpr unsigned a0 = 4, t9 = 25, k0 = 26, gp = 28, sp = 29, fp = 30, ra = 31;

const Bytes& small_kernel() {
  static const Bytes kernel = mips_kernel(96 * 1024 + 5);
  return kernel;
}

const Image& small_image() {
  static const Image image = build_image(small_kernel());
  return image;
}

std::uint32_t ram_word(const BoardResult& result, std::uint32_t address) {
  const std::size_t at = address & 0x1fffffff;
  return std::uint32_t{result.ram.at(at)} << 24 | std::uint32_t{result.ram.at(at + 1)} << 16 |
         std::uint32_t{result.ram.at(at + 2)} << 8 | result.ram.at(at + 3);
}

// The cache passes of a run, in order, and whatever else it traced.
std::vector<TraceRun> cache_passes(const BoardResult& result) {
  std::vector<TraceRun> passes;
  for (const TraceRun& run : board::summarise_trace(result.trace)) {
    if (run.cache_pass) passes.push_back(run);
  }
  return passes;
}

std::size_t count_kind(const BoardResult& result, TraceKind kind) {
  return static_cast<std::size_t>(std::count_if(result.trace.begin(), result.trace.end(),
                                                [&](const auto& e) { return e.kind == kind; }));
}

void expect_clean_hand_off(const BoardResult& result, const Bytes& kernel) {
  EXPECT_EQ(result.outcome, Outcome::handed_off) << result.detail;
  EXPECT_TRUE(result.violations.empty()) << result.violations.front();
  EXPECT_EQ(result.console, success_transcript());
  ASSERT_EQ(result.kernel.size(), kernel.size());
  EXPECT_TRUE(result.kernel == kernel) << "the decoded kernel differs from the original";
}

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
  std::printf("loader: %u bytes of code and literals\n", stream_start - link_address);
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

  // Beyond the kernel the output area holds what it held before.
  const std::uint32_t end = kernel_base + static_cast<std::uint32_t>(small_kernel().size());
  for (std::uint32_t word = (end + 3) & ~3u; word < end + 4096; word += 4) {
    ASSERT_EQ(ram_word(result, word), board::ram_fill_pattern) << std::hex << word;
  }
}

TEST(BootFlow, CopyingPathMakesTheCopyCoherentOnce) {
  const Image& image = small_image();
  const BoardResult result = board::run_board(elf_boot(image));
  expect_clean_hand_off(result, small_kernel());

  const auto passes = cache_passes(result);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].first_line, link_address);
  EXPECT_EQ(passes[0].last_line, *image.link.static_data_start - 32);
  EXPECT_EQ(passes[0].lines, (*image.link.static_data_start - link_address) / 32);
  EXPECT_EQ(count_kind(result, TraceKind::sync), 1u);
  EXPECT_EQ(count_kind(result, TraceKind::ehb), 2u);
  // The sync follows the copy's pass and precedes the kernel's.
  const auto summary = board::summarise_trace(result.trace);
  const auto sync = std::find_if(summary.begin(), summary.end(), [](const TraceRun& run) {
    return !run.cache_pass && run.entry.kind == TraceKind::sync;
  });
  ASSERT_NE(sync, summary.end());
  EXPECT_TRUE((sync - 1)->cache_pass);
  EXPECT_TRUE((sync + 1)->cache_pass);
}

TEST(BootFlow, EveryLoadAddressGivesTheSameBoot) {
  const Image& image = small_image();
  for (std::uint32_t load : {link_address, 0x80060000u, 0x83000000u, 0xa3200000u}) {
    SCOPED_TRACE(::testing::Message() << "loaded at 0x" << std::hex << load);
    const BoardResult result = board::run_board(raw_boot(image, load));
    expect_clean_hand_off(result, small_kernel());
    const std::size_t passes = cache_passes(result).size();
    if (load == link_address) {
      // No copy: no cache operation and no sync before boot_main, ra at the link address.
      EXPECT_EQ(passes, 1u);
      EXPECT_EQ(count_kind(result, TraceKind::sync), 0u);
      EXPECT_GE(result.registers.gpr[ra], link_address);
      EXPECT_LT(result.registers.gpr[ra], link_address + 0x100);
    } else {
      EXPECT_EQ(passes, 2u);
      EXPECT_EQ(count_kind(result, TraceKind::sync), 1u);
    }
  }
}

// A stream whose decoded size is `size` bytes, `size` of 0 included (the image build refuses an
// empty kernel, so that one is written by hand).
Bytes stream_of_size(std::uint32_t size) {
  if (size == 0) {
    Bytes stream = stream_header(0x6d, 1u << 23, 0);
    stream.insert(stream.end(), 5, 0);
    return stream;
  }
  return lzma_alone_stream(mips_kernel(size, size), size);
}

TEST(BootFlow, KernelCachePassCoversExactlyTheKernelLines) {
  struct Case {
    std::uint32_t size;
    std::uint64_t lines;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{32, 1}, Case{33, 2}, Case{4096, 128}}) {
    SCOPED_TRACE(::testing::Message() << "kernel_size " << c.size);
    const BoardResult result =
        board::run_board(elf_boot(build_image_from_stream(stream_of_size(c.size))));
    EXPECT_EQ(result.outcome, Outcome::handed_off) << result.detail;
    EXPECT_EQ(result.console, success_transcript());
    const auto passes = cache_passes(result);
    ASSERT_EQ(passes.size(), c.lines == 0 ? 1u : 2u);
    if (c.lines == 0) continue;
    EXPECT_EQ(passes[1].first_line, kernel_base);
    EXPECT_EQ(passes[1].lines, c.lines);
    EXPECT_EQ(passes[1].last_line, kernel_base + 32 * (c.lines - 1));
  }
}

TEST(BootFlow, EarlyEndMarkerStillMaintainsTheWholeKernelSize) {
  const Bytes kernel = mips_kernel(1000, 7);
  const std::uint32_t stated = 1000 + 200;
  // Loaded at its link address, so that the output area holds the fill pattern, not the image.
  board::BoardConfig config =
      raw_boot(build_image_from_stream(lzma_alone_stream(kernel, stated)), link_address);
  config.capture_ram = true;
  const BoardResult result = board::run_board(config);
  EXPECT_EQ(result.outcome, Outcome::handed_off) << result.detail;
  EXPECT_EQ(result.console, success_transcript());
  const auto passes = cache_passes(result);
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].first_line, kernel_base);
  EXPECT_EQ(passes[0].lines, (stated + 31) / 32);
  ASSERT_EQ(result.kernel.size(), stated);
  EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), result.kernel.begin()));
  for (std::uint32_t at = kernel_base + 1000; at < kernel_base + stated; at += 4) {
    ASSERT_EQ(ram_word(result, at), board::ram_fill_pattern) << std::hex << at;
  }
}

TEST(BootFlow, RejectedPropertiesHaltBeforeDecoding) {
  for (std::uint8_t properties : {std::uint8_t{225}, std::uint8_t{255}}) {
    SCOPED_TRACE(int{properties});
    Bytes stream = stream_header(properties, 1u << 23, 100);
    stream.insert(stream.end(), 64, 0);
    const Image image = build_image_from_stream(stream);
    board::BoardConfig config = elf_boot(image);
    config.capture_ram = true;
    const BoardResult result = board::run_board(config);
    EXPECT_EQ(result.outcome, Outcome::halted) << result.detail;
    EXPECT_EQ(result.console, rejected_transcript());
    EXPECT_EQ(cache_passes(result).size(), 1u) << "only the copy's pass";
    // Nothing decoded: the first word of the output area is what the ELF form loaded there.
    EXPECT_EQ(ram_word(result, kernel_base), std::uint32_t{image.raw[0]} << 24 |
                                                 std::uint32_t{image.raw[1]} << 16 |
                                                 std::uint32_t{image.raw[2]} << 8 | image.raw[3]);
  }
}

TEST(BootFlow, BadStreamsEndInTheDataErrorTranscript) {
  const Bytes good = lzma_alone_stream(mips_kernel(3000, 3), 3000);
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes too_large = good;
  too_large[5] = 0x01, too_large[6] = 0x00, too_large[7] = 0x7a, too_large[8] = 0x01;
  Bytes unknown_size = good;
  std::fill(unknown_size.begin() + 5, unknown_size.begin() + 13, 0xff);
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {{"nothing after the header", stream_header(0x5d, 1u << 16, 10)},
                        {"truncated", truncated},
                        {"kernel_size 0x017a0001", too_large},
                        {"kernel_size all ones", unknown_size}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardResult result = board::run_board(elf_boot(build_image_from_stream(c.stream)));
    EXPECT_EQ(result.outcome, Outcome::halted) << result.detail;
    EXPECT_TRUE(result.violations.empty()) << result.violations.front();
    EXPECT_EQ(result.console, data_error_transcript());
  }
}

TEST(BootFlow, DamagedStreamsNeverCrashTheLoader) {
  const Bytes good = lzma_alone_stream(mips_kernel(2000, 11), 2000);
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
      EXPECT_EQ(result.console, success_transcript());
    } else {
      EXPECT_EQ(result.outcome, Outcome::halted) << result.detail;
      EXPECT_EQ(result.console, data_error_transcript());
    }
  }
}

TEST(BootFlow, StaticDataIsZeroAtBootMainAndTheStackStaysSmall) {
  board::BoardConfig config = elf_boot(small_image());
  config.capture_ram = true;
  const BoardResult result = board::run_board(config);
  expect_clean_hand_off(result, small_kernel());
  ASSERT_EQ(result.static_data_at_boot_main.size(), 8u);
  for (std::uint32_t word : result.static_data_at_boot_main) EXPECT_EQ(word, 0u);

  // The stack held the fill pattern; the lowest word that no longer does is the deepest use.
  const std::uint32_t bottom = *small_image().link.static_data_end;
  const std::uint32_t top = *small_image().link.stack_top;
  std::uint32_t deepest = top;
  for (std::uint32_t at = bottom; at < top; at += 4) {
    if (ram_word(result, at) != board::ram_fill_pattern) {
      deepest = at;
      break;
    }
  }
  const std::uint32_t used = top - deepest;
  RecordProperty("deepest_stack_bytes", static_cast<int>(used));
  std::printf("deepest stack use: %u bytes\n", used);
  EXPECT_LT(used, 8192u);
  EXPECT_GT(used, 16u);
}

TEST(BootFlow, ExtremePropertiesBoot) {
  const Bytes kernel = mips_kernel(40000, 5);
  for (const std::vector<std::string>& settings :
       {std::vector<std::string>{"--lc", "0", "--lp", "0", "--pb", "0"},
        std::vector<std::string>{"--lc", "8", "--lp", "4", "--pb", "4"}}) {
    SCOPED_TRACE(settings[1]);
    const BoardResult result = board::run_board(elf_boot(build_image(kernel, settings), false));
    expect_clean_hand_off(result, kernel);
  }
}

TEST(BootFlow, KernelsOfTheReferenceAndTheLargestSizeBoot) {
  for (std::size_t size : {std::size_t{15'922'405}, std::size_t{kernel_room}}) {
    SCOPED_TRACE(size);
    // Real code for the first megabytes, then a long stretch that compresses fast, so that the
    // image build stays quick while the decoder still writes every byte of the area.
    Bytes kernel = mips_kernel(4 * 1024 * 1024, 9);
    kernel.resize(size, 0);
    for (std::size_t i = kernel.size() - 1; i >= 4 * 1024 * 1024; i -= 4093) {
      kernel[i] = static_cast<std::uint8_t>(i);
    }
    const BoardResult result = board::run_board(elf_boot(build_image(kernel), false));
    expect_clean_hand_off(result, kernel);
    std::printf("kernel of %zu bytes: %llu instructions, %.2f per byte\n", size,
                static_cast<unsigned long long>(result.instructions),
                static_cast<double>(result.instructions) / static_cast<double>(size));
  }
}

}  // namespace
}  // namespace dravlin::boot_tests
