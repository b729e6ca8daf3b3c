// The decoder's words of the static data block. On the loader the linker script places each symbol
// at its word of the block (which startup zeroes); host builds define them in lzma/host/.
#pragma once

#include <cstdint>

// Literal-coder and position parameters from the stream header, and where the probability cells
// live. Four 32-bit words on the loader, in this order.
struct DecoderProperties {
  std::uint32_t lc;          // literal context bits, 0-8
  std::uint32_t lp;          // literal position bits, 0-4
  std::uint32_t pb;          // position bits, 0-4
  std::uint32_t* workspace;  // first probability cell; recorded by decode_stream, never read back
};

extern "C" {
// Stream bytes that stream_next_byte has not delivered yet.
extern std::uint32_t stream_remaining;
// Address of the next stream byte; stream_cursor + stream_remaining is always the stream's end.
extern const std::uint8_t* stream_cursor;
// Set by read_stream_header (lc, lp, pb) and decode_stream (workspace).
extern DecoderProperties decoder_properties;
// Low 32 bits of the header's decoded size: the most bytes decode_stream writes.
extern std::uint32_t kernel_size;
}

static_assert(sizeof(void*) != 4 || sizeof(DecoderProperties) == 16,
              "decoder_properties must be four words on a 32-bit target");
