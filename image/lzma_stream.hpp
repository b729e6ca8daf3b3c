// The embedded LZMA-alone stream: its 13-byte header and the compression of a kernel into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace dravlin::image {

// The header's settings. lc 0-8, lp 0-4, pb 0-4; `dictionary_size` is the header's field in
// bytes (the loader ignores it; the encoder never uses a larger dictionary than it states).
struct StreamSettings {
  std::uint32_t lc = 1;
  std::uint32_t lp = 2;
  std::uint32_t pb = 2;
  std::uint32_t dictionary_size = 8u << 20;
};

// The smallest dictionary either encoder can work with, and so the smallest field we write.
inline constexpr std::uint32_t smallest_dictionary = 4096;

// Compresses `kernel` with the strongest settings into one LZMA-alone stream with no end marker,
// whose header carries `settings` and the kernel's true size. Uses liblzma where it supports the
// settings (lc + lp <= 4) and Debian's lzma_alone otherwise; `scratch` is a directory for the
// latter's files. Throws ImageError when an encoder fails, is missing or is interrupted.
std::vector<std::uint8_t> compress_kernel(std::span<const std::uint8_t> kernel,
                                          const StreamSettings& settings,
                                          const std::filesystem::path& scratch);

}  // namespace dravlin::image
