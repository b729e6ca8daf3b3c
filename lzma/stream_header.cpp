#include "lzma/stream_header.hpp"

HeaderVerdict read_stream_header() {
  // Reading past a stream this short would walk out of the image; refuse it untouched.
  if (stream_remaining < stream_header_size) return HeaderVerdict::rejected;

  // Only byte 0 of the properties and dictionary size is ever used; the rest is read to keep the
  // stream in step.
  std::uint8_t properties_and_dictionary[5];
  for (std::uint8_t& byte : properties_and_dictionary) {
    byte = static_cast<std::uint8_t>(stream_next_byte());
  }
  std::uint32_t size = 0;
  for (int shift = 0; shift < 32; shift += 8) size |= stream_next_byte() << shift;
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
