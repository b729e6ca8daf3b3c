// Decoding the embedded stream's range-coded data into the kernel output area.
#pragma once

#include <cstdint>

// Verdict of decode_stream. data_error: the input ran out where a byte was needed, a distance
// reached before the first byte written, a one-byte repeat came at the first position, the final
// range check failed, or kernel_size exceeds the output area (then nothing is written).
enum class DecodeVerdict : std::uint32_t { success, data_error };

// Decodes the stream after an accepted header: takes the input from stream_cursor and
// stream_remaining once, lc/lp/pb from decoder_properties, records the workspace address in
// decoder_properties and writes at most kernel_size bytes from the output base upward (fewer
// when an end marker comes first). Leaves every other static as it found it; prints nothing.
// The output base is kernel_output_area and the workspace probability_workspace, so only the
// loader has this routine; host programs call decode_stream_into (lzma/host/decode_buffers.hpp).
DecodeVerdict decode_stream();
