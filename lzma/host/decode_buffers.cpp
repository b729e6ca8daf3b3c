/*
 * Drives the decoder over the caller's buffers: the header step fills the shared statics, and the
 * decode step takes its parameters and input from them, so it must follow an accepted header.
 */
#include "lzma/host/decode_buffers.hpp"

#include <stdexcept>
#include <string>

#include "lzma/decode_core.hpp"

HeaderVerdict open_stream(std::span<const std::uint8_t> stream) {
  decoder_properties = {};
  kernel_size = 0;
  stream_cursor = stream.data();
  stream_remaining = static_cast<std::uint32_t>(stream.size());
  return read_stream_header();
}

DecodeVerdict decode_stream_into(std::span<std::uint8_t> output,
                                 std::span<std::uint32_t> workspace) {
  // Checked here because the decoder gets a bare pointer and no cell count.
  const std::uint32_t needed =
      lzma_cells::workspace_cells(decoder_properties.lc, decoder_properties.lp);
  if (workspace.size() < needed) {
    throw std::length_error(
        "decode_stream_into: the workspace holds " + std::to_string(workspace.size()) +
        " cells, lc " + std::to_string(decoder_properties.lc) + " lp " +
        std::to_string(decoder_properties.lp) + " need " + std::to_string(needed));
  }
  // The cast below would turn exactly 4 GiB into a room of 0.
  if (output.size() > 0xFFFFFFFFu) {
    throw std::length_error(
        "decode_stream_into: an output room of 4 GiB or more has no 32-bit size");
  }
  return decode_in_area(output.data(), static_cast<std::uint32_t>(output.size()), workspace.data());
}
