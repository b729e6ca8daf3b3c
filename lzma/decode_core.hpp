// decode_stream from set-up to verdict, over any memory: the loader gives its fixed areas, host
// programs give buffers of their own. The logic is the same in both.
#pragma once

#include <cstdint>

#include "lzma/decode_steps.hpp"
#include "lzma/decode_stream.hpp"
#include "lzma/statics.hpp"

// Sets `d` up to write at most `size` bytes from `output` upward, for the stream whose header was
// just accepted: fills the workspace and starts the range decoder. False when the input ends
// within its first five bytes. No static is touched after this.
[[nodiscard, gnu::always_inline]] inline bool start_decoder(Decoder& d, std::uint8_t* output,
                                                            std::uint32_t size,
                                                            std::uint32_t* workspace) {
  const std::uint32_t lc = decoder_properties.lc;
  const std::uint32_t lp = decoder_properties.lp;
  d = {.rd = {0xFFFFFFFF, 0, stream_cursor, stream_cursor + stream_remaining},
       .cells = workspace,
       .output = output,
       .size = size,
       .pos_state_mask = (1u << decoder_properties.pb) - 1,
       .literal_pos_mask = (1u << lp) - 1,
       .literal_shift = 8 - lc};
  decoder_properties.workspace = workspace;
  const std::uint32_t cells = lzma_cells::workspace_cells(lc, lp);
  for (std::uint32_t i = 0; i < cells; ++i) workspace[i] = 1024;
  for (int i = 0; i < 5; ++i) {
    if (!take_byte(d.rd)) return false;
  }
  return true;
}

// decode_stream (see there) into the `room` bytes at `output`, with the cells at `workspace`,
// which must hold lzma_cells::workspace_cells(lc, lp) of them.
[[gnu::always_inline]] inline DecodeVerdict decode_in_area(std::uint8_t* output, std::uint32_t room,
                                                           std::uint32_t* workspace) {
  // A kernel that the area cannot hold would overwrite what lies above it: the loader itself.
  const std::uint32_t size = kernel_size;
  if (size > room) return DecodeVerdict::data_error;

  Decoder d;
  if (!start_decoder(d, output, size, workspace)) return DecodeVerdict::data_error;
  while (d.position != d.size) {
    const Step step = decode_step(d);
    if (step == Step::data_error) return DecodeVerdict::data_error;
    if (step == Step::end_marker) break;
  }
  // The final test: a whole stream holds the byte that the next bit would take.
  if (needs_byte(d.rd) && d.rd.input == d.rd.input_end) return DecodeVerdict::data_error;
  return DecodeVerdict::success;
}
