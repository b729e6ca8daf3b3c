// In-process differential test against liblzma: every setting liblzma accepts (lc + lp <= 4,
// pb 0-4), with and without an end marker, and random inputs of random sizes.
#include <gtest/gtest.h>

#include <random>

#include "lzma/tests/decode_harness.hpp"
#include "lzma/tests/encoders.hpp"
#include "lzma/tests/sample_inputs.hpp"

namespace {

// Encodes, decodes and compares. A failed ASSERT leaves only this helper, so the caller's loop
// goes on to its next case, and the caller's SCOPED_TRACE names the one that failed.
void expect_round_trip(std::span<const std::uint8_t> input, const StreamSettings& settings) {
  const auto stream = liblzma_encode(input, settings);
  const DecodeOutcome r = run_decoder(stream);
  ASSERT_EQ(r.header, HeaderVerdict::accepted);
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  // The four-iterator form of std::equal also compares the lengths, so output that is too short or
  // too long fails as well.
  ASSERT_TRUE(std::equal(input.begin(), input.end(), r.output.begin(), r.output.end()))
      << "output differs from the input";
}

TEST(Liblzma, EverySettingItAccepts) {
  // Text, binary noise and a repeat of both: literals, matched literals, matches and repeats.
  std::vector<std::uint8_t> input;
  for (const SampleInput& sample : sample_inputs()) {
    // Samples are picked by name, at most 6000 bytes of each. mips_libc may be absent, and the
    // input is then just shorter.
    if (sample.name == "text" || sample.name == "random" || sample.name == "mips_libc") {
      input.insert(input.end(), sample.bytes.begin(),
                   sample.bytes.begin() + std::min<std::ptrdiff_t>(6000, sample.bytes.size()));
    }
  }
  input.insert(input.end(), input.begin(), input.begin() + 5000);
  for (std::uint32_t lc = 0; lc <= 4; ++lc) {
    // The bound on the sum leaves 15 pairs of lc and lp; with five pb values and both endings that
    // makes 150 streams.
    for (std::uint32_t lp = 0; lc + lp <= 4; ++lp) {
      for (std::uint32_t pb = 0; pb <= 4; ++pb) {
        for (bool end_marker : {false, true}) {
          SCOPED_TRACE(testing::Message() << "lc " << lc << " lp " << lp << " pb " << pb
                                          << (end_marker ? " with end marker" : ""));
          expect_round_trip(input, {lc, lp, pb, end_marker});
        }
      }
    }
  }
}

TEST(Liblzma, RandomInputsOfRandomSizes) {
  // One generator with a fixed seed feeds all 60 cases, so runs repeat exactly. Adding or
  // reordering a draw changes every case after it.
  std::mt19937 generator(42);
  for (int i = 0; i < 60; ++i) {
    // Sizes run from 0 to 4999, so some inputs can outgrow the 4096-byte dictionary set below.
    const std::size_t size = generator() % 5000;
    const std::uint32_t alphabet = 1 + generator() % 255;  // few symbols give many matches
    std::vector<std::uint8_t> input(size);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(generator() % alphabet);
    const auto lc = static_cast<std::uint32_t>(generator() % 5);
    const auto pb = static_cast<std::uint32_t>(generator() % 5);
    // lp stays 0 because lc alone can already reach liblzma's limit of 4.
    const StreamSettings settings{lc, 0, pb, (generator() & 1) != 0, 4096};
    SCOPED_TRACE(i);
    expect_round_trip(input, settings);
  }
}

TEST(Liblzma, EverySampleInput) {
  for (const SampleInput& sample : sample_inputs()) {
    SCOPED_TRACE(sample.name);
    expect_round_trip(sample.bytes, {1, 2, 2, false});
  }
}

}  // namespace
