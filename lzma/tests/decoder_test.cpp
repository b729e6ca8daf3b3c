// decode_stream's set-up, bounds and ends, on small streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/tests/decode_harness.hpp"
#include "lzma/workspace.hpp"
#include "tools/support/files.hpp"

namespace {

std::vector<std::uint8_t> hello_stream() {
  return dravlin::read_file(LZMA_TEST_DATA "/good-known_size-without_eopm.lzma");
}

TEST(Workspace, CellCountsMatchTheLayout) {
  EXPECT_EQ(lzma_cells::workspace_cells(0, 0), 2614u);
  EXPECT_EQ(lzma_cells::workspace_cells(1, 2), 7990u);
  EXPECT_EQ(lzma_cells::workspace_cells(8, 4), 3147574u);
  EXPECT_EQ(lzma_cells::RepLenCoder + 514, lzma_cells::Literal);
}

TEST(SetUp, NeedsFiveRangeCodedBytesEvenForAnEmptyKernel) {
  const std::vector<std::uint8_t> data = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (std::size_t n = 0; n <= 5; ++n) {
    const auto stream = make_stream(0x5d, 1u << 16, 0, std::span(data).first(n));
    const DecodeOutcome r = run_decoder(stream);
    ASSERT_EQ(r.header, HeaderVerdict::accepted);
    // kernel_size 0 runs no step, and Range is still 0xFFFFFFFF at the final test.
    EXPECT_EQ(r.decode, n < 5 ? DecodeVerdict::data_error : DecodeVerdict::success) << n;
    EXPECT_TRUE(r.statics_kept);
  }
}

TEST(SetUp, RecordsTheWorkspaceAndFillsEveryCell) {
  const auto stream = hello_stream();
  ASSERT_EQ(open_stream(stream), HeaderVerdict::accepted);
  std::vector<std::uint8_t> output(kernel_size);
  std::vector<std::uint32_t> workspace(lzma_cells::workspace_cells(3, 0), 7);
  ASSERT_EQ(decode_stream_into(output, workspace), DecodeVerdict::success);
  EXPECT_EQ(decoder_properties.workspace, workspace.data());
  // Cells that no step reads keep the start value: each tree's index 0, a literal context's 0.
  EXPECT_EQ(workspace[lzma_cells::PosSlot], 1024u);
  EXPECT_EQ(workspace[lzma_cells::Align], 1024u);
  EXPECT_EQ(workspace[lzma_cells::Literal], 1024u);
  EXPECT_EQ(workspace.back(), 1024u);
  EXPECT_EQ(std::string(output.begin(), output.end()), "Hello\nWorld!\n");
}

TEST(SetUp, TheFirstRangeCodedByteIsNeverExamined) {
  const DecodeOutcome original = run_decoder(hello_stream());
  for (std::uint8_t first : {0x00, 0xA5, 0xFF}) {
    auto stream = hello_stream();
    stream[13] = first;
    const DecodeOutcome r = run_decoder(stream);
    EXPECT_EQ(r.decode, original.decode);
    EXPECT_EQ(r.output, original.output);
  }
}

TEST(SetUp, TooSmallAWorkspaceIsAHostError) {
  const auto stream = hello_stream();
  ASSERT_EQ(open_stream(stream), HeaderVerdict::accepted);
  std::vector<std::uint8_t> output(13);
  std::vector<std::uint32_t> workspace(lzma_cells::workspace_cells(3, 0) - 1);
  EXPECT_THROW(decode_stream_into(output, workspace), std::length_error);
}

TEST(OutputRoom, ALargerSizeIsADataErrorBeforeAnyByteIsWritten) {
  const std::uint8_t fill = 0x3C;
  for (std::uint64_t size : {std::uint64_t{14}, std::uint64_t{0xFFFFFFFF}, ~std::uint64_t{0}}) {
    const DecodeOutcome r = run_decoder(with_size(hello_stream(), size), 13, fill);
    ASSERT_EQ(r.header, HeaderVerdict::accepted);
    EXPECT_EQ(r.decode, DecodeVerdict::data_error) << size;
    EXPECT_EQ(r.output, std::vector<std::uint8_t>(13, fill));
    EXPECT_TRUE(r.outside_untouched);
  }
  // Exactly the room is fine.
  const DecodeOutcome fits = run_decoder(with_size(hello_stream(), 13), 13, fill);
  EXPECT_EQ(fits.decode, DecodeVerdict::success);
}

// A stream that would decode well, ending at its marker long before the stated size: only the size
// itself can be the reason for the data error.
TEST(OutputRoom, TheLoadersRoomRefusesOneByteMore) {
  const auto stream = dravlin::read_file(LZMA_TEST_DATA "/good-known_size-with_eopm.lzma");
  EXPECT_EQ(run_decoder(with_size(stream, loader_room), loader_room).decode,
            DecodeVerdict::success);
  EXPECT_EQ(run_decoder(with_size(stream, loader_room + 1), loader_room).decode,
            DecodeVerdict::data_error);
}

TEST(SizeBound, StopsAfterExactlyKernelSizeBytes) {
  const std::string hello = "Hello\nWorld!\n";
  for (std::uint32_t size = 1; size <= 13; ++size) {
    const std::uint8_t fill = 0x77;
    const DecodeOutcome r = run_decoder(with_size(hello_stream(), size), 16, fill);
    ASSERT_EQ(r.decode, DecodeVerdict::success) << size;
    EXPECT_EQ(std::string(r.output.begin(), r.output.begin() + size), hello.substr(0, size));
    for (std::uint32_t i = size; i < 16; ++i) EXPECT_EQ(r.output[i], fill) << size;
  }
}

// With kernel_size 1, a first literal whose last bit leaves Range below 2^24 needs one more
// byte at the final test: exactly five range-coded bytes fail, six succeed whatever the sixth.
// (Code 0x7fff0000 gives the literal 0xff, no byte taken, Range 2^23 at the end.)
TEST(FinalTest, RangeBelowTheThresholdNeedsAByteLeft) {
  const std::vector<std::uint8_t> five = {0x00, 0x7F, 0xFF, 0x00, 0x00};  // Code 0x7fff0000
  const DecodeOutcome exact = run_decoder(make_stream(0x5d, 1u << 16, 1, five));
  EXPECT_EQ(exact.decode, DecodeVerdict::data_error);
  for (std::uint8_t sixth : {0x00, 0x80, 0xFF}) {
    auto data = five;
    data.push_back(sixth);
    const DecodeOutcome r = run_decoder(make_stream(0x5d, 1u << 16, 1, data));
    EXPECT_EQ(r.decode, DecodeVerdict::success);
    EXPECT_EQ(r.output, std::vector<std::uint8_t>{0xFF});
  }
}

}  // namespace
