// XZ Utils' LZMA-alone test files (the bytes decoded match what liblzma gives before it reports
// its error). A general-purpose decoder rejects five of them; this one
// stops at kernel_size, honours an early end marker, checks no checksum, and refuses a size its
// output area cannot hold, so its verdicts differ.
#include <gtest/gtest.h>

#include <string>

#include "lzma/tests/decode_harness.hpp"
#include "tools/support/files.hpp"

namespace {

struct XzFileCase {
  const char* file;
  DecodeVerdict verdict;
  const char* written;  // the bytes decoded; the rest of the area stays as it was
};

class XzFile : public testing::TestWithParam<XzFileCase> {};

TEST_P(XzFile, GivesTheLoadersVerdict) {
  const XzFileCase& c = GetParam();
  const auto stream = dravlin::read_file(std::string(LZMA_TEST_DATA) + "/" + c.file);
  // The loader's own room for the all-ones unknown size, which cannot fit in it.
  const std::uint8_t fill = 0xEE;
  const DecodeOutcome r = run_decoder(stream, stated_size(stream) <= 64 ? 64 : loader_room, fill);
  ASSERT_EQ(r.header, HeaderVerdict::accepted);
  EXPECT_EQ(r.decode, c.verdict);
  EXPECT_TRUE(r.statics_kept);
  const std::string written = c.written;
  EXPECT_EQ(std::string(r.output.begin(), r.output.begin() + written.size()), written);
  for (std::size_t i = written.size(); i < 64; ++i) ASSERT_EQ(r.output[i], fill) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, XzFile,
    testing::Values(
        XzFileCase{"good-known_size-without_eopm.lzma", DecodeVerdict::success, "Hello\nWorld!\n"},
        // Stops at the size; the end marker after it is never decoded.
        XzFileCase{"good-known_size-with_eopm.lzma", DecodeVerdict::success, "Hello\nWorld!\n"},
        // The all-ones size exceeds the output area: refused before any byte is written.
        XzFileCase{"good-unknown_size-with_eopm.lzma", DecodeVerdict::data_error, ""},
        XzFileCase{"bad-unknown_size-without_eopm.lzma", DecodeVerdict::data_error, ""},
        // An end marker before the size is a normal end.
        XzFileCase{"bad-too_big_size-with_eopm.lzma", DecodeVerdict::success, "Hello\nWorld!\n"},
        // Decoding stops at the size, after a literal, a short repeat or inside a match; the
        // unread input left over is no error.
        XzFileCase{"bad-too_small_size-without_eopm-1.lzma", DecodeVerdict::success,
                   "Hello\nWorld!"},
        XzFileCase{"bad-too_small_size-without_eopm-2.lzma", DecodeVerdict::success, "Hel"},
        XzFileCase{"bad-too_small_size-without_eopm-3.lzma", DecodeVerdict::success, "Hello\nYel"}),
    [](const testing::TestParamInfo<XzFileCase>& param_info) {
      std::string name = param_info.param.file;
      name = name.substr(0, name.size() - 5);
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
