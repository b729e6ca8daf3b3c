// Linking the loader around the embedded stream, and taking the raw image out of the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "image/elf32.hpp"

namespace dravlin::image {

// The loader before it is linked; every path is absolute.
struct LoaderFiles {
  std::filesystem::path script;
  std::vector<std::filesystem::path> archives;
};

// Links the loader with `stream` (which may be empty) as its input section `.stream`. Writes
// work/loader.map and work/loader-linked.elf, and returns the latter. Throws ImageError, quoting
// the linker, when the link fails.
Elf32File link_loader(const LoaderFiles& loader, std::span<const std::uint8_t> stream,
                      const std::filesystem::path& work);

// The linker script's symbols that the image build needs.
struct MemoryMap {
  std::uint32_t kernel_output_area = 0;  // also where the ELF form loads the image
  std::uint32_t kernel_output_end = 0;
  std::uint32_t link_address = 0;
  std::uint32_t stream_start = 0;
  std::uint32_t image_end = 0;

  // The most bytes that a kernel may have.
  std::uint32_t kernel_room() const { return kernel_output_end - kernel_output_area; }
  // The most that a stream may have, for the ELF form to end at or below the link address.
  std::uint32_t stream_room() const {
    return link_address - kernel_output_area - (stream_start - link_address);
  }
};

// Throws ImageError when the linked loader lacks one of the symbols.
MemoryMap read_memory_map(const Elf32File& linked);

// The raw image: the bytes from the link address up to `image_end`, gaps between sections as
// zeros. Throws ImageError unless `startup` lies at the link address, every allocated section
// lies inside the image, and the image ends with exactly `stream`, starting at a 4-byte boundary.
std::vector<std::uint8_t> extract_raw_image(const Elf32File& linked,
                                            std::span<const std::uint8_t> stream);

}  // namespace dravlin::image
