// Linking the loader around the embedded stream, and taking the raw image out of the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "image/elf32.hpp"

namespace dravlin::image {

// Links the loader with `stream` as its input section `.stream`, in directory `work`: writes
// work/stream.o, work/loader-linked.elf and work/loader.map. `script` and `archives` must be
// absolute paths. Throws ImageError, quoting the linker, when the link fails.
void link_loader(const std::filesystem::path& work, std::span<const std::uint8_t> stream,
                 const std::filesystem::path& script,
                 const std::vector<std::filesystem::path>& archives);

// The values the linked loader was given, as its symbols state them.
struct LinkedLayout {
  std::uint32_t stream_start = 0;
  std::uint32_t image_end = 0;
  std::uint32_t static_data_start = 0;
};

// Reads the layout symbols of the linked loader; throws ImageError when one is missing.
LinkedLayout read_layout(const Elf32File& linked);

// The raw image: the bytes from the link address up to `image_end`, gaps between sections as
// zeros. Throws ImageError unless `startup` lies at the link address, every allocated section
// lies inside the image, and the image ends with exactly `stream`, starting at a 4-byte boundary.
std::vector<std::uint8_t> extract_raw_image(const Elf32File& linked,
                                            std::span<const std::uint8_t> stream);

}  // namespace dravlin::image
