// The embedded stream: its header carries the settings and the true size, and the stream
// decodes back to the kernel with another program's decoder.
#include <gtest/gtest.h>
#include <lzma.h>

#include "image/lzma_stream.hpp"
#include "image/tests/lzma_oracle.hpp"
#include "image/tests/test_support.hpp"
#include "lzma/host/header_fields.hpp"

namespace dravlin::image {
namespace {

using testing::decode_alone;
using testing::decode_stream_oracle;
using testing::DecodeResult;
using testing::le_at;
using testing::run_decoder;
using testing::test_kernel;

// liblzma's raw decoder told the size and forbidden an end marker: it stops after `size` bytes,
// so any end marker would be left unread.
DecodeResult decode_without_end_marker(const std::vector<std::uint8_t>& stream,
                                       const StreamSettings& settings, std::uint64_t size) {
  lzma_options_lzma options{};
  options.dict_size = settings.dictionary_size;
  options.lc = settings.lc;
  options.lp = settings.lp;
  options.pb = settings.pb;
  options.ext_flags = 0;
  lzma_set_ext_size(options, size);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&decoder, filters), LZMA_OK);
  return run_decoder(decoder, std::span(stream).subspan(stream_header_size), size);
}

class CompressKernel : public ::testing::TestWithParam<StreamSettings> {};

TEST_P(CompressKernel, HeaderStatesTheSettingsAndStreamDecodesToTheKernel) {
  const StreamSettings settings = GetParam();
  const auto kernel = test_kernel(48 * 1024 + 3, settings.lc * 25 + settings.lp * 5 + settings.pb);
  TempDir scratch;
  const auto stream = compress_kernel(kernel, settings, scratch.path());

  ASSERT_GT(stream.size(), stream_header_size);
  EXPECT_LT(stream.size(), kernel.size());
  EXPECT_EQ(stream[0], (settings.pb * 5 + settings.lp) * 9 + settings.lc);
  EXPECT_EQ(le_at(stream, 1, 4), settings.dictionary_size);
  EXPECT_EQ(le_at(stream, 5, 8), kernel.size());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "the encoder left files behind";

  EXPECT_TRUE(decode_stream_oracle(stream, kernel.size()) == kernel);
  if (settings.lc + settings.lp <= LZMA_LCLP_MAX) {
    const auto raw = decode_without_end_marker(stream, settings, kernel.size());
    EXPECT_EQ(raw.status, LZMA_STREAM_END);
    EXPECT_EQ(raw.consumed, stream.size() - stream_header_size) << "an end marker follows";
    EXPECT_TRUE(raw.output == kernel);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CompressKernel,
    ::testing::Values(StreamSettings{1, 2, 2, 8u << 20},      // the defaults
                      StreamSettings{0, 0, 0, 4096},          // smallest dictionary
                      StreamSettings{4, 0, 4, 12u << 20},     // a field that is no power of two
                      StreamSettings{0, 4, 0, 0xffffffff},    // the largest field
                      StreamSettings{3, 1, 1, 1u << 20},      // lc + lp = 4, liblzma's limit
                      StreamSettings{8, 4, 4, 8u << 20},      // properties byte 224
                      StreamSettings{5, 0, 2, 12u << 20},     // past liblzma, odd field
                      StreamSettings{2, 3, 0, 0xffffffff}));  // past liblzma, largest field

TEST(CompressKernel, OneByteKernel) {
  const std::vector<std::uint8_t> kernel = {0x42};
  TempDir scratch;
  const auto stream = compress_kernel(kernel, {}, scratch.path());
  EXPECT_EQ(le_at(stream, 5, 8), 1u);
  const auto decoded = decode_alone(stream, 1);
  EXPECT_EQ(decoded.status, LZMA_STREAM_END);
  EXPECT_TRUE(decoded.output == kernel);
}

TEST(StreamHeader, FieldsAreLittleEndianWithTheWholeSize) {
  const auto header = make_stream(properties_byte(8, 4, 4), 0x12345678, 0x0000000100000005);
  const std::vector<std::uint8_t> expected = {0xe0, 0x78, 0x56, 0x34, 0x12, 0x05, 0x00,
                                              0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(header, expected);
  EXPECT_EQ(stated_size(header), 0x0000000100000005u);
}

}  // namespace
}  // namespace dravlin::image
