// Decoding a stream with other programs' decoders, to check what the image build compressed.
#pragma once

#include <gtest/gtest.h>
#include <lzma.h>

#include <span>
#include <vector>

#include "image/lzma_stream.hpp"
#include "image/subprocess.hpp"
#include "image/tests/test_support.hpp"

namespace dravlin::image::testing {

struct DecodeResult {
  lzma_ret status = LZMA_PROG_ERROR;
  std::vector<std::uint8_t> output;
  std::size_t consumed = 0;
};

// Runs an initialised liblzma decoder over `input` into at most `limit` (+ slack) bytes.
inline DecodeResult run_decoder(lzma_stream& stream, std::span<const std::uint8_t> input,
                                std::size_t limit) {
  DecodeResult result;
  result.output.resize(limit + 64);
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = result.output.data();
  stream.avail_out = result.output.size();
  result.status = lzma_code(&stream, LZMA_FINISH);
  result.output.resize(stream.total_out);
  result.consumed = stream.total_in;
  lzma_end(&stream);
  return result;
}

// liblzma's decoder for a whole LZMA-alone stream, header included (lc + lp <= 4 only).
inline DecodeResult decode_alone(std::span<const std::uint8_t> stream, std::size_t limit) {
  lzma_stream decoder = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_decoder(&decoder, UINT64_MAX), LZMA_OK);
  return run_decoder(decoder, stream, limit);
}

// lzma_alone's decoder, which takes every lc and lp the header can state.
inline std::vector<std::uint8_t> decode_with_lzma_alone(std::span<const std::uint8_t> stream) {
  TempDir scratch;
  write_file(scratch / "s.lzma", stream);
  run_tool({{"lzma_alone", "d", (scratch / "s.lzma").string(), (scratch / "k").string()}, {}, {}});
  return read_file(scratch / "k");
}

// The stream decoded by liblzma where it can, by lzma_alone otherwise; with liblzma, also
// checks that the decoder ends exactly at the stream's last byte.
inline std::vector<std::uint8_t> decode_stream_oracle(std::span<const std::uint8_t> stream,
                                                      std::size_t kernel_size) {
  const unsigned lc = stream[0] % 9;
  const unsigned lp = stream[0] / 9 % 5;
  if (lc + lp > LZMA_LCLP_MAX) return decode_with_lzma_alone(stream);
  const auto result = decode_alone(stream, kernel_size);
  EXPECT_EQ(result.status, LZMA_STREAM_END);
  EXPECT_EQ(result.consumed, stream.size()) << "bytes after the stream's end";
  return result.output;
}

}  // namespace dravlin::image::testing
