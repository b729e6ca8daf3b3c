// In a file of its own, so that the compiler cannot merge it into read_stream_header and then drop
// or reorder the reads.
#include "lzma/stream_header.hpp"

std::uint32_t stream_next_byte() {
  stream_remaining = stream_remaining - 1;
  const std::uint32_t byte = *stream_cursor;
  stream_cursor = stream_cursor + 1;
  return byte;
}
