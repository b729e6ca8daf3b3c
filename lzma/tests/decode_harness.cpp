#include "lzma/tests/decode_harness.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/tests/guarded_buffer.hpp"
#include "lzma/workspace.hpp"

DecodeOutcome run_decoder(std::span<const std::uint8_t> stream, std::optional<std::uint32_t> room,
                          std::uint8_t fill) {
  GuardedBuffer input(stream.size(), GuardedBuffer::Edge::end);
  std::copy(stream.begin(), stream.end(), input.bytes().begin());

  decoder_properties = {0, 0, 0, nullptr};
  kernel_size = 0;
  stream_cursor = input.bytes().data();
  stream_remaining = static_cast<std::uint32_t>(stream.size());

  DecodeOutcome outcome;
  outcome.header = read_stream_header();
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
  outcome.statics_kept =
      stream_cursor == cursor && stream_remaining == remaining && kernel_size == outcome.size;
  outcome.outside_untouched =
      output.slack_intact() &&
      std::all_of(
          output.bytes().begin() + std::min<std::size_t>(outcome.size, output.bytes().size()),
          output.bytes().end(), [fill](std::uint8_t byte) { return byte == fill; });
  return outcome;
}

std::vector<std::uint8_t> make_header(std::uint8_t properties, std::uint32_t dictionary,
                                      std::uint64_t size) {
  std::vector<std::uint8_t> header{properties};
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(dictionary >> (8 * i)));
  for (int i = 0; i < 8; ++i) header.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  return header;
}

std::vector<std::uint8_t> concat(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::vector<std::uint8_t> joined(a.begin(), a.end());
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
