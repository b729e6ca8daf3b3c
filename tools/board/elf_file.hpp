// Reading the few things the board needs from a 32-bit big-endian MIPS ELF file: its loadable
// segments (to place an image in RAM as a previous boot stage would) and its symbol table (to
// learn the loader's link-time values from the linked loader).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace dravlin::board {

// One PT_LOAD program header: `file_size` bytes from `bytes` go to `address`, then zeros up to
// `memory_size`.
struct ElfSegment {
  std::uint32_t address = 0;
  std::uint32_t memory_size = 0;
  std::vector<std::uint8_t> bytes;
};

// True when `file` starts with the ELF magic.
bool looks_like_elf(std::span<const std::uint8_t> file);

// The loadable segments and the entry of an ELF32 big-endian MIPS executable. Throws
// std::runtime_error naming what is wrong when the file is not such an executable or a header
// points outside the file.
struct ElfImage {
  std::uint32_t entry = 0;
  std::vector<ElfSegment> segments;
};
ElfImage read_elf_image(std::span<const std::uint8_t> file);

// Every named symbol of the file's symbol tables with its value (for duplicates, the first).
// Throws std::runtime_error when the file is not an ELF32 big-endian file or is truncated.
std::map<std::string, std::uint32_t> read_elf_symbols(std::span<const std::uint8_t> file);

}  // namespace dravlin::board
