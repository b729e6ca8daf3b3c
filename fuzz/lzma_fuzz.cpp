// libFuzzer target: arbitrary bytes as the embedded stream, through read_stream_header and
// decode_stream as boot_main drives them. The input lies in a heap buffer that ends exactly at
// the stream's end and the output area is a heap buffer of exactly kernel_size bytes, so
// AddressSanitizer reports any read at or past the input end and any access outside the output
// area; sizes above the bound are refused by the decoder's room test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/stream_header.hpp"
#include "lzma/workspace.hpp"

namespace {

// The most output one input may ask for: larger sizes get the room of this many bytes and so
// the data error before any byte is written.
constexpr std::uint32_t output_bound = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const auto stream = std::make_unique<std::uint8_t[]>(size);
  std::copy(data, data + size, stream.get());
  if (open_stream({stream.get(), size}) != HeaderVerdict::accepted) return 0;
  const std::uint8_t* const cursor = stream_cursor;
  const std::uint32_t remaining = stream_remaining;
  if (cursor + remaining != stream.get() + size) std::abort();

  const std::uint32_t room = kernel_size <= output_bound ? kernel_size : output_bound;
  // Left uninitialised: the decoder reads back only bytes it wrote and fills every cell itself.
  const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
  const std::uint32_t cells =
      lzma_cells::workspace_cells(decoder_properties.lc, decoder_properties.lp);
  const std::unique_ptr<std::uint32_t[]> workspace(new std::uint32_t[cells]);
  const DecodeVerdict verdict = decode_stream_into({output.get(), room}, {workspace.get(), cells});
  if (verdict != DecodeVerdict::success && verdict != DecodeVerdict::data_error) std::abort();
  // The decoder leaves the stream statics and kernel_size as the header left them.
  if (stream_cursor != cursor || stream_remaining != remaining) std::abort();
  if (decoder_properties.workspace != workspace.get() && kernel_size <= room) std::abort();
  return 0;
}
