// Small helpers shared by the image build's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::image::testing {

// A deterministic stand-in for a kernel: big-endian words drawn from a few instruction patterns
// with varying register fields, so that it compresses somewhat like code and not like zeros.
inline std::vector<std::uint8_t> test_kernel(std::size_t size, std::uint32_t seed = 1) {
  static constexpr std::uint32_t patterns[] = {0x27bd0000, 0x8fa00000, 0xafa00000, 0x0c000000,
                                               0x00000021, 0x24000000, 0x10000000, 0x3c000000};
  std::vector<std::uint8_t> kernel(size);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < size; i += 4) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t word = patterns[state >> 29] | ((state >> 8) & 0x03ff00ff);
    for (std::size_t b = 0; b < 4 && i + b < size; ++b) {
      kernel[i + b] = static_cast<std::uint8_t>(word >> (24 - 8 * b));
    }
  }
  return kernel;
}

// The 32-bit big-endian and little-endian words at `offset`.
inline std::uint32_t be32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return be32(&bytes.at(offset));
}
inline std::uint16_t be16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return be16(&bytes.at(offset));
}
inline std::uint64_t le_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
  return value;
}

}  // namespace dravlin::image::testing
