/*
 * Puts the image into the engine's RAM and sets the registers the image is entered with. A raw
 * image is wrapped as a single segment, so raw and ELF input share one path of checks and copying.
 * Each segment is checked just before it is copied, so a BoardError for a later segment leaves the
 * earlier ones in RAM.
 */
#include "tools/board/previous_stage.hpp"

#include <algorithm>

#include "image/elf32.hpp"
#include "tools/board/control_registers.hpp"
#include "tools/board/elf_file.hpp"

namespace dravlin::board {
namespace {

ElfImage segments_of(const BoardConfig& config) {
  const bool elf = config.form == ImageForm::elf ||
                   (config.form == ImageForm::automatic && image::has_elf_magic(config.image));
  if (!elf) {
    // A raw file names no address, so it is entered at its first byte, at kernel_entry unless an
    // address is given.
    const std::uint32_t address = config.load_address.value_or(kernel_entry);
    return {address, {{address, static_cast<std::uint32_t>(config.image.size()), config.image}}};
  }
  if (config.load_address) {
    throw BoardError(
        "--load-address is for a raw image, and an ELF file names its own address: leave the "
        "option out, or give loader.bin");
  }
  return read_elf_image(config.image);
}

void place(const ElfSegment& segment, Bytes& ram) {
  if (!in_kseg01(segment.address) || segment.address % 4 != 0) {
    throw BoardError("load address " + hex(segment.address) +
                     " is not a word-aligned KSEG0 or KSEG1 address; the previous stage "
                     "loads images only there");
  }
  // round_up_32 returns 64 bits, so the sum cannot wrap. With 32 MiB, an image of up to 32 bytes
  // at 0x81fffff0 needs 0x1fffff0 + 32 = 0x2000010 bytes and is refused.
  if (physical(segment.address) + round_up_32(segment.memory_size) > ram.size()) {
    throw BoardError("the image (" + std::to_string(segment.memory_size) + " bytes at " +
                     hex(segment.address) + ") does not fit " + std::to_string(ram.size() >> 20) +
                     " MiB of RAM; give more with --ram");
  }
  const auto start = ram.begin() + physical(segment.address);
  // std::copy returns the end of the file's bytes, and the fill zeroes from there to memory_size.
  // This relies on the segment holding no more bytes than memory_size.
  std::fill(std::copy(segment.bytes.begin(), segment.bytes.end(), start),
            start + segment.memory_size, 0);
}

}  // namespace

LoadedImage load_image(Engine& engine, const BoardConfig& config) {
  ElfImage image = segments_of(config);
  // Sorting makes front() the lowest segment, whose address and bytes are reported as the image.
  std::ranges::sort(image.segments, {}, &ElfSegment::address);
  ElfSegment& lowest = image.segments.front();
  if (lowest.bytes.empty()) throw BoardError("the image is empty");
  for (const ElfSegment& segment : image.segments) place(segment, engine.ram());
  // The bytes are moved out last, because place() still has to copy them.
  return {lowest.address, image.entry, std::move(lowest.bytes)};
}

void seed_registers(Engine& engine, const BoardConfig& config) {
  // Config first: writing it takes a register, and a Status that allows mtc0.
  if (config.config) write_config(engine, *config.config);
  // Register 0 is hardwired to zero, so seeding starts at 1. The next loop then replaces the
  // patterns in a0 to a3 with the arguments.
  for (unsigned n = 1; n < 32; ++n) engine.set_gpr(n, seed_pattern(n));
  for (int n = 0; n < 4; ++n) engine.set_reg(UC_MIPS_REG_A0 + n, config.arguments[n]);
  engine.set_reg(UC_MIPS_REG_CP0_STATUS, config.status);
}

}  // namespace dravlin::board
