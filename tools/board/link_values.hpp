// The loader's link-time values, and the memory map that follows from them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/board/memory_map.hpp"

namespace dravlin::board {

// Any value that is unknown is derived from the image by the layout rules (image end = link
// address + image size, static data at the next multiple of 32, 32 bytes of it, 8 KiB of stack);
// `boot_main` and `stream_start` have no such rule.
struct LinkValues {
  std::optional<std::uint32_t> startup, boot_main, stream_start, image_end, static_data_start,
      static_data_end, stack_top;
  // The code and literals that the values belong to; empty when they were given by hand.
  std::vector<std::uint8_t> code;

  // The value of that symbol's name; null for any other name.
  std::optional<std::uint32_t>* find(const std::string& name);
};

// Reads them from the linked loader (loader-linked.elf). Throws a std::runtime_error when the file
// cannot be read or is something else.
LinkValues read_link_values(const std::string& linked_elf_path);

// The memory map of `image`, loaded at `load_address`. Throws BoardError when `link` was read from
// another build.
MemoryMap resolve_memory_map(const LinkValues& link, std::span<const std::uint8_t> image,
                             std::uint32_t load_address);

}  // namespace dravlin::board
