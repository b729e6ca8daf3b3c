// The loader's decoder on the host, over buffers in place of the loader's fixed areas.
#pragma once

#include <cstdint>
#include <span>

#include "lzma/decode_stream.hpp"
#include "lzma/stream_header.hpp"

// Zeroes the decoder's statics, points them at `stream` and reads its header, as a boot does.
HeaderVerdict open_stream(std::span<const std::uint8_t> stream);

// Decodes exactly as decode_stream does, into output (its size is the output room: a larger
// kernel_size is a data error before any byte is written) with the cells in workspace.
// Throws std::length_error when workspace holds fewer cells than decoder_properties' lc and lp
// need (lzma_cells::workspace_cells) or output is 4 GiB or more.
DecodeVerdict decode_stream_into(std::span<std::uint8_t> output,
                                 std::span<std::uint32_t> workspace);
