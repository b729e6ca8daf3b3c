// The 13-byte stream header: verdicts, the unpacked properties, kernel_size and the stream
// statics afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/stream_header.hpp"
#include "lzma/tests/decode_harness.hpp"

namespace {

// What one header read leaves in the statics, copied out so that a later read cannot change it.
// consumed is the cursor's distance from the start of the stream.
struct HeaderResult {
  HeaderVerdict verdict;
  std::uint32_t lc, lp, pb, size;
  std::ptrdiff_t consumed;
  std::uint32_t remaining;
};

// Reads the header of bytes (plus two bytes of data) from zeroed statics.
HeaderResult read_header(const std::vector<std::uint8_t>& header) {
  std::vector<std::uint8_t> stream = header;
  // Two bytes follow the header, so a reader that takes too few or too many header bytes shows up
  // in both consumed and remaining.
  stream.push_back(0x11);
  stream.push_back(0x22);
  const HeaderVerdict verdict = open_stream(stream);
  // The cursor points into the local stream, which dies on return; only its offset is handed out.
  return {verdict,     decoder_properties.lc,         decoder_properties.lp, decoder_properties.pb,
          kernel_size, stream_cursor - stream.data(), stream_remaining};
}

struct PropertiesCase {
  std::uint8_t byte;
  HeaderVerdict verdict;
  std::uint32_t lc, lp, pb;
};

class PropertiesByte : public testing::TestWithParam<PropertiesCase> {};

// Runs once for each row of the table below, with the same dictionary and size, so that only the
// properties byte differs between rows.
TEST_P(PropertiesByte, IsJudgedAfterTheWholeHeaderAndUnpacked) {
  const PropertiesCase& c = GetParam();
  const HeaderResult r = read_header(make_stream(c.byte, 1u << 23, 0x00f2f4e5));
  EXPECT_EQ(r.verdict, c.verdict);
  // The rejected rows expect 0 in all three fields, so a refused byte must not leave partly
  // unpacked values behind.
  EXPECT_EQ(r.lc, c.lc);
  EXPECT_EQ(r.lp, c.lp);
  EXPECT_EQ(r.pb, c.pb);
  // kernel_size is set and all 13 bytes are taken on both verdicts.
  EXPECT_EQ(r.size, 15922405u);
  EXPECT_EQ(r.consumed, 13);
  EXPECT_EQ(r.remaining, 2u);
}

// The byte is (pb * 5 + lp) * 9 + lc. 0x6d is 109 = 12 * 9 + 1, so lc is 1, and 12 = 2 * 5 + 2
// gives lp 2 and pb 2. The rows at 44 and 45 straddle the step where pb goes up, and 224 and 225
// straddle the upper limit, 224 being (4 * 5 + 4) * 9 + 8.
INSTANTIATE_TEST_SUITE_P(Table, PropertiesByte,
                         testing::Values(PropertiesCase{0x6d, HeaderVerdict::accepted, 1, 2, 2},
                                         PropertiesCase{0, HeaderVerdict::accepted, 0, 0, 0},
                                         PropertiesCase{8, HeaderVerdict::accepted, 8, 0, 0},
                                         PropertiesCase{44, HeaderVerdict::accepted, 8, 4, 0},
                                         PropertiesCase{45, HeaderVerdict::accepted, 0, 0, 1},
                                         PropertiesCase{93, HeaderVerdict::accepted, 3, 0, 2},
                                         PropertiesCase{224, HeaderVerdict::accepted, 8, 4, 4},
                                         PropertiesCase{225, HeaderVerdict::rejected, 0, 0, 0},
                                         PropertiesCase{255, HeaderVerdict::rejected, 0, 0, 0}));

TEST(PropertiesByte, EveryAcceptedValueIsOneCombination) {
  for (std::uint32_t pb = 0; pb <= 4; ++pb) {
    for (std::uint32_t lp = 0; lp <= 4; ++lp) {
      for (std::uint32_t lc = 0; lc <= 8; ++lc) {
        // The 5 * 5 * 9 combinations give each value from 0 to 224 exactly once, so together with
        // the table's 225 and 255 this covers the whole accepted range.
        const auto byte = static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc);
        const HeaderResult r = read_header(make_stream(byte, 0, 1));
        ASSERT_EQ(r.verdict, HeaderVerdict::accepted) << int(byte);
        EXPECT_EQ(r.lc, lc);
        EXPECT_EQ(r.lp, lp);
        EXPECT_EQ(r.pb, pb);
      }
    }
  }
}

TEST(HeaderFields, DictionarySizeHasNoEffect) {
  // The values include 0, all ones and ordinary powers of two; the fields on both sides of the
  // dictionary, properties and size, must come out unchanged.
  for (std::uint32_t dictionary : {0u, 0xFFFFFFFFu, 1u << 23, 4096u}) {
    const HeaderResult r = read_header(make_stream(0x6d, dictionary, 1234));
    EXPECT_EQ(r.verdict, HeaderVerdict::accepted);
    EXPECT_EQ(r.lc, 1u);
    EXPECT_EQ(r.size, 1234u);
  }
}

TEST(HeaderFields, KernelSizeIsTheLowWordOfTheDecodedSize) {
  struct {
    std::uint64_t size;
    std::uint32_t expected;
  } const cases[] = {{0, 0},
                     {5 + (std::uint64_t{1} << 32), 5},
                     {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu},
                     {0x017a0000, 0x017a0000},
                     {0x12345678, 0x12345678}};
  for (const auto& c : cases) {
    const HeaderResult accepted = read_header(make_stream(0x5d, 0, c.size));
    EXPECT_EQ(accepted.size, c.expected);
    // 0xe1 is 225, the first refused properties byte; the size must still be stored.
    const HeaderResult rejected = read_header(make_stream(0xe1, 0, c.size));
    EXPECT_EQ(rejected.verdict, HeaderVerdict::rejected);
    EXPECT_EQ(rejected.size, c.expected);
  }
}

TEST(StreamNextByte, MovesOneUnitFromTheCountToTheCursor) {
  const std::uint8_t bytes[] = {0x00, 0xff, 0x80};
  // The statics are set by hand here, since no header is involved.
  stream_cursor = bytes;
  stream_remaining = 3;
  EXPECT_EQ(stream_next_byte(), 0x00u);
  EXPECT_EQ(stream_next_byte(), 0xffu);  // zero-extended, not sign-extended
  EXPECT_EQ(stream_cursor, bytes + 2);
  EXPECT_EQ(stream_remaining, 1u);
}

// A stream shorter than its header would make the reader walk past the stream's end: it is
// rejected before any byte is read.
TEST(ShortStream, IsRejectedUntouched) {
  // The full header holds size 7 and lc 3 (0x5d is 93 = 10 * 9 + 3), so the zeros expected below
  // show that neither field was read.
  const std::vector<std::uint8_t> header = make_stream(0x5d, 0, 7);
  for (std::uint32_t length = 0; length < 13; ++length) {
    EXPECT_EQ(open_stream({header.data(), length}), HeaderVerdict::rejected) << length;
    EXPECT_EQ(stream_cursor, header.data());
    EXPECT_EQ(stream_remaining, length);
    EXPECT_EQ(kernel_size, 0u);
    EXPECT_EQ(decoder_properties.lc, 0u);
  }
  // Exactly 13 bytes are enough: the header is accepted with no data left after it.
  EXPECT_EQ(open_stream(header), HeaderVerdict::accepted);
  EXPECT_EQ(stream_remaining, 0u);
}

}  // namespace
