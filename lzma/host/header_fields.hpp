// The 13-byte LZMA-alone header as host programs write and inspect it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "lzma/stream_header.hpp"

// The properties byte of lc (0-8), lp (0-4) and pb (0-4).
constexpr std::uint8_t properties_byte(std::uint32_t lc, std::uint32_t lp, std::uint32_t pb) {
  return static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc);
}

// All 64 bits of the decoded size in the header at the start of `stream`.
inline std::uint64_t stated_size(std::span<const std::uint8_t> stream) {
  std::uint64_t size = 0;
  for (int i = 12; i >= 5; --i) size = size << 8 | stream[i];
  return size;
}

// `stream` with another decoded size in its header.
inline std::vector<std::uint8_t> with_size(std::vector<std::uint8_t> stream, std::uint64_t size) {
  for (int i = 0; i < 8; ++i) stream.at(5 + i) = static_cast<std::uint8_t>(size >> (8 * i));
  return stream;
}

// A header with these fields, followed by the range-coded `data`.
inline std::vector<std::uint8_t> make_stream(std::uint8_t properties, std::uint32_t dictionary,
                                             std::uint64_t size,
                                             std::span<const std::uint8_t> data = {}) {
  std::vector<std::uint8_t> stream(stream_header_size);
  stream[0] = properties;
  for (int i = 0; i < 4; ++i) stream[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
  std::copy(data.begin(), data.end(), std::back_inserter(stream));
  return with_size(std::move(stream), size);
}
