// Host builds point decode_stream at buffers of their own in place of the loader's fixed areas.
#pragma once

#include <cstdint>
#include <span>

#include "lzma/decode_stream.hpp"

// Decodes exactly as decode_stream does, into output (its size is the output room: a larger
// kernel_size is a data error before any byte is written) with the cells in workspace.
// Throws std::length_error when workspace holds fewer cells than decoder_properties' lc and lp
// need (lzma_cells::workspace_cells) or output is 4 GiB or more.
DecodeVerdict decode_stream_into(std::span<std::uint8_t> output,
                                 std::span<std::uint32_t> workspace);

// Makes decode_stream() itself decode into these buffers (until the next call), for host code
// that calls decode_stream like the loader does. Until it is called decode_stream throws
// std::logic_error.
void set_decode_buffers(std::span<std::uint8_t> output, std::span<std::uint32_t> workspace);
