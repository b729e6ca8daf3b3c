// LZMA-alone streams for tests and benchmarks: made by liblzma in process, and by lzma_alone for
// lc + lp above liblzma's limit of 4.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct StreamSettings {
  std::uint32_t lc = 3, lp = 0, pb = 2;
  bool end_marker = false;
  std::uint32_t dictionary = 1u << 23;
};

// A whole stream for input: header with the true decoded size in bytes 5-12, then the data.
// Throws std::runtime_error with liblzma's code when it refuses (for example lc + lp > 4).
std::vector<std::uint8_t> liblzma_encode(std::span<const std::uint8_t> input,
                                         const StreamSettings& settings);

// The same through /usr/bin/lzma_alone. Throws std::runtime_error when the tool fails.
std::vector<std::uint8_t> lzma_alone_encode(std::span<const std::uint8_t> input,
                                            const StreamSettings& settings);
