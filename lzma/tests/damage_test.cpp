// Damaged streams: truncated, bit-flipped and random. Every buffer is fenced by guard pages, so a
// read at or past the input end, or below the output base, faults; writes at or past
// output base + kernel_size are checked after each run. Each run must end with a verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lzma/tests/decode_harness.hpp"
#include "lzma/tests/vector_files.hpp"

namespace {

// Room for the damaged header's size up to this much; larger sizes are refused unwritten.
constexpr std::uint32_t room_cap = 1u << 17;

void expect_contained(const DecodeOutcome& r) {
  if (r.header != HeaderVerdict::accepted) return;
  ASSERT_TRUE(r.decode.has_value());
  EXPECT_TRUE(r.outside_untouched) << "a write at or past output base + kernel_size";
  EXPECT_TRUE(r.statics_kept);
}

std::vector<std::vector<std::uint8_t>> damage_sources() {
  return {vector_stream("text", "xz_lc1_lp2_pb2"), vector_stream("mixed", "sdk_lc8_lp4_pb4_eos"),
          vector_stream("run_of_a", "xz_lc3_lp0_pb2_eos"),
          vector_stream("one_byte", "xz_lc0_lp0_pb0")};
}

// A cut that decoding never reaches past gives the same output; every other cut is a data error.
TEST(Damage, TruncatedNearTheStartAndTheEnd) {
  for (const auto& stream : damage_sources()) {
    const DecodeOutcome whole = run_decoder(stream);
    ASSERT_EQ(whole.decode, DecodeVerdict::success);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min<std::size_t>(stream.size(), 48); ++n) lengths.push_back(n);
    for (std::size_t n = stream.size() > 48 ? stream.size() - 48 : 0; n < stream.size(); ++n) {
      lengths.push_back(n);
    }
    for (std::size_t n : lengths) {
      SCOPED_TRACE(n);
      const DecodeOutcome r = run_decoder(std::span(stream).first(n));
      if (n < 13) {
        EXPECT_EQ(r.header, HeaderVerdict::rejected);
        continue;
      }
      expect_contained(r);
      if (r.decode == DecodeVerdict::success) {
        EXPECT_TRUE(r.output == whole.output);
      }
      if (n < 18) {
        EXPECT_EQ(r.decode, DecodeVerdict::data_error);
      }
    }
  }
}

TEST(Damage, SingleBitFlips) {
  std::mt19937 generator(1);
  for (const auto& original : damage_sources()) {
    std::vector<std::size_t> bits;
    const std::size_t total = original.size() * 8;
    for (std::size_t b = 0; b < std::min<std::size_t>(total, 8 * 40); ++b) bits.push_back(b);
    for (std::size_t b = total > 8 * 24 ? total - 8 * 24 : 0; b < total; ++b) bits.push_back(b);
    for (int i = 0; i < 200; ++i) bits.push_back(generator() % total);
    for (std::size_t bit : bits) {
      SCOPED_TRACE(bit);
      auto stream = original;
      stream[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const auto size = static_cast<std::uint32_t>(stated_size(stream));
      expect_contained(run_decoder(stream, std::min(size, room_cap)));
    }
  }
}

TEST(Damage, RandomBytesAfterAValidHeader) {
  std::mt19937 generator(2);
  for (int i = 0; i < 400; ++i) {
    std::uint32_t lc, lp, pb;
    do {
      lc = generator() % 9;
      lp = generator() % 5;
    } while (lc + lp > 8);
    pb = generator() % 5;
    const std::uint32_t size = generator() % 20000;
    auto stream = make_stream(properties_byte(lc, lp, pb), 0, size);
    const std::size_t length = generator() % 3000;
    for (std::size_t n = 0; n < length; ++n)
      stream.push_back(static_cast<std::uint8_t>(generator()));
    SCOPED_TRACE(i);
    expect_contained(run_decoder(stream));
  }
}

}  // namespace
