/*
 * Snapshots the statics between the header and decode steps, then compares them and the output's
 * tail afterwards, so one run yields both result and side effects.
 */
#include "lzma/tests/decode_harness.hpp"

#include <algorithm>

#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/tests/guarded_buffer.hpp"
#include "lzma/workspace.hpp"

DecodeOutcome run_decoder(std::span<const std::uint8_t> stream, std::optional<std::uint32_t> room,
                          std::uint8_t fill) {
  GuardedBuffer input(stream.size(), GuardedBuffer::Edge::end);
  std::copy(stream.begin(), stream.end(), input.bytes().begin());

  DecodeOutcome outcome;
  outcome.header = open_stream(input.bytes());
  // Copied before the verdict is tested: after a rejection these are 0, though size is already set
  // if only the properties byte was bad.
  outcome.lc = decoder_properties.lc;
  outcome.lp = decoder_properties.lp;
  outcome.pb = decoder_properties.pb;
  outcome.size = kernel_size;
  if (outcome.header != HeaderVerdict::accepted) return outcome;

  const std::uint8_t* const cursor = stream_cursor;
  const std::uint32_t remaining = stream_remaining;
  GuardedBuffer output(room.value_or(kernel_size), GuardedBuffer::Edge::start);
  std::fill(output.bytes().begin(), output.bytes().end(), fill);
  std::vector<std::uint32_t> workspace(lzma_cells::workspace_cells(outcome.lc, outcome.lp));
  outcome.decode = decode_stream_into(output.bytes(), workspace);
  outcome.output.assign(output.bytes().begin(), output.bytes().end());
  // decoder_properties is left out because decoding records the workspace address there.
  outcome.statics_kept =
      stream_cursor == cursor && stream_remaining == remaining && kernel_size == outcome.size;
  // With size 100 and room 116, the last 16 bytes must still hold fill; when size exceeds the
  // room, min makes this range empty.
  outcome.outside_untouched =
      output.slack_intact() &&
      std::all_of(
          output.bytes().begin() + std::min<std::size_t>(outcome.size, output.bytes().size()),
          output.bytes().end(), [fill](std::uint8_t byte) { return byte == fill; });
  return outcome;
}
