// The board's view of an ELF image: what a previous boot stage would place in RAM from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dravlin::board {

// One PT_LOAD program header: `bytes` (its file bytes) go to `address`, then zeros up to
// `memory_size`.
struct ElfSegment {
  std::uint32_t address = 0;
  std::uint32_t memory_size = 0;
  std::vector<std::uint8_t> bytes;
};

// The loadable segments, in file order, and the entry of an ELF32 big-endian MIPS executable.
struct ElfImage {
  std::uint32_t entry = 0;
  std::vector<ElfSegment> segments;
};

// Throws BoardError naming what is wrong when `file` is not such an executable, a header points
// outside the file, or it has nothing to load.
ElfImage read_elf_image(std::span<const std::uint8_t> file);

}  // namespace dravlin::board
