// The 13-byte LZMA-alone header at the start of the embedded stream.
#pragma once

#include <cstdint>

#include "lzma/statics.hpp"

constexpr std::uint32_t stream_header_size = 13;
constexpr std::uint32_t properties_limit = 225;  // (4 * 5 + 4) * 9 + 8 is the largest valid byte

// Verdict on a stream header. rejected: the properties byte is 225 or above, or the stream is
// shorter than the header itself.
enum class HeaderVerdict : std::uint32_t { accepted, rejected };

// Returns the byte at stream_cursor (0-255), moving one unit from stream_remaining to
// stream_cursor. Tests no bound: the caller makes sure stream_remaining is not 0.
std::uint32_t stream_next_byte();

// Reads the 13 header bytes in stream order through stream_next_byte and sets kernel_size from
// bytes 5-8 (the high size word and the dictionary size are read and ignored); then judges the
// properties byte and, when it is accepted, sets pb, lp and lc of decoder_properties.
// A stream shorter than 13 bytes is rejected before any byte is read, all statics unchanged.
HeaderVerdict read_stream_header();
