// Differential tests: streams from liblzma and from the LZMA SDK's encoder, over many inputs and
// settings (lc + lp up to 12, with and without an end marker), must decode to their input.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lzma/tests/decode_harness.hpp"
#include "lzma/tests/vector_files.hpp"
#include "tools/support/files.hpp"

std::vector<VectorFile> vector_files() {
  const std::string dir = LZMA_VECTORS;
  std::ifstream list(dir + "/vectors.txt");
  std::vector<VectorFile> files;
  std::string stream, input;
  while (list >> stream >> input) files.push_back({dir + "/" + stream, dir + "/" + input});
  return files;
}

std::vector<std::uint8_t> vector_stream(const std::string& name, const std::string& label) {
  return dravlin::read_file(std::string(LZMA_VECTORS) + "/" + name + "." + label + ".lzma");
}

namespace {

TEST(Vectors, EveryStreamDecodesToItsInput) {
  const auto files = vector_files();
  ASSERT_GT(files.size(), 100u) << "vectors.txt is missing or short in " LZMA_VECTORS;
  for (const VectorFile& file : files) {
    SCOPED_TRACE(file.stream);
    const auto stream = dravlin::read_file(file.stream);
    const auto input = dravlin::read_file(file.input);
    const DecodeOutcome r = run_decoder(stream);
    ASSERT_EQ(r.header, HeaderVerdict::accepted);
    EXPECT_EQ(r.size, input.size());
    ASSERT_EQ(r.decode, DecodeVerdict::success);
    ASSERT_TRUE(r.output == input) << "output differs from the input";
    EXPECT_TRUE(r.statics_kept);
  }
}

// A kernel_size below the stream's content stops decoding after exactly that many bytes, inside
// a match if one is running; the input left over is not an error.
TEST(Vectors, ASmallerSizeGivesThatPrefix) {
  const auto input = dravlin::read_file(LZMA_VECTORS "/text.in");
  auto stream = vector_stream("text", "xz_lc3_lp0_pb2");
  for (std::uint32_t size :
       {1u, 2u, 100u, 4097u, 30000u, static_cast<std::uint32_t>(input.size() - 1)}) {
    stream = with_size(stream, size);
    const DecodeOutcome r = run_decoder(stream, size + 64);
    ASSERT_EQ(r.decode, DecodeVerdict::success) << size;
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + size, r.output.begin())) << size;
    EXPECT_TRUE(r.outside_untouched) << size;
  }
}

// A stream with an end marker decodes the same when the header claims more: the marker ends it
// and the rest of the area stays as it was.
TEST(Vectors, AnEndMarkerBeforeTheSizeEndsDecoding) {
  const auto input = dravlin::read_file(LZMA_VECTORS "/mixed.in");
  auto stream = vector_stream("mixed", "sdk_lc8_lp4_pb4_eos");
  const std::uint32_t size = static_cast<std::uint32_t>(input.size()) + 1000;
  stream = with_size(stream, size);
  const std::uint8_t fill = 0x5F;
  const DecodeOutcome r = run_decoder(stream, std::nullopt, fill);
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), r.output.begin()));
  EXPECT_TRUE(std::all_of(r.output.begin() + static_cast<std::ptrdiff_t>(input.size()),
                          r.output.end(), [fill](std::uint8_t b) { return b == fill; }));
}

}  // namespace
