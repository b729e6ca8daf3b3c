#include "lzma/stream_header.hpp"

#include "lzma/statics.hpp"

namespace {

constexpr std::uint32_t header_size = 13;
constexpr std::uint32_t properties_limit = 225;  // (4 * 5 + 4) * 9 + 8 is the largest valid byte

}  // namespace

std::uint32_t stream_next_byte() {
  stream_remaining = stream_remaining - 1;
  const std::uint32_t byte = *stream_cursor;
  stream_cursor = stream_cursor + 1;
  return byte;
}

HeaderVerdict read_stream_header() {
  // Reading past a stream this short would walk out of the image; refuse it untouched.
  if (stream_remaining < header_size) return HeaderVerdict::rejected;

  // Only byte 0 of the properties and dictionary size is ever used; the rest is read to keep the
  // stream in step.
  std::uint8_t properties_and_dictionary[5];
  for (std::uint8_t& byte : properties_and_dictionary) {
    byte = static_cast<std::uint8_t>(stream_next_byte());
  }
  std::uint32_t size = stream_next_byte();
  size |= stream_next_byte() << 8;
  size |= stream_next_byte() << 16;
  size |= stream_next_byte() << 24;
  kernel_size = size;
  for (int i = 0; i < 4; ++i) stream_next_byte();  // high size word: a kernel fits in 32 bits

  std::uint32_t rest = properties_and_dictionary[0];
  if (rest >= properties_limit) return HeaderVerdict::rejected;
  // Repeated subtraction: the loader's core has no divide worth calling for two digits.
  std::uint32_t pb = 0;
  while (rest >= 45) {
    rest -= 45;
    ++pb;
  }
  std::uint32_t lp = 0;
  while (rest >= 9) {
    rest -= 9;
    ++lp;
  }
  decoder_properties.pb = pb;
  decoder_properties.lp = lp;
  decoder_properties.lc = rest;
  return HeaderVerdict::accepted;
}
