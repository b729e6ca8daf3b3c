// Inputs that would make an image that cannot boot. The loader tests none of this: it relies on
// the build.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dravlin::image {

// Throws ImageError when `kernel`, read from the file `name`, begins as an ELF, gzip or xz file.
// Anything else may be a raw kernel.
void check_raw_kernel(std::span<const std::uint8_t> kernel, const std::string& name);

// Throws ImageError unless `stream` (13 bytes or more, read from the file `name`) is one whole
// LZMA-alone stream: a valid properties byte, a size from 1 to `room`, and data that decodes to
// exactly that size and, with or without an end marker, ends at the stream's last byte.
void check_stream(std::span<const std::uint8_t> stream, const std::string& name,
                  std::uint32_t room);

}  // namespace dravlin::image
