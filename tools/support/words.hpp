// The target's words as host programs read and print them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dravlin {

// The big-endian values at `p`.
inline std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{be16(p)} << 16 | be16(p + 2);
}

// `value` as "0x" and `digits` (at most eight) hexadecimal digits.
inline std::string hex(std::uint32_t value, int digits = 8) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

}  // namespace dravlin
