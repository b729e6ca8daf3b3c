// Streams written step by step with StreamBuilder: the loop's own data errors, the reps' start
// values, the longest copies, distance slots at their edges and the end marker.
#include <gtest/gtest.h>

#include "lzma/tests/decode_harness.hpp"
#include "lzma/tests/stream_builder.hpp"

namespace {

void literals(StreamBuilder& b, const char* text) {
  for (const char* c = text; *c; ++c) b.literal(static_cast<std::uint8_t>(*c));
}

DecodeOutcome decode(StreamBuilder& b, std::uint64_t size) {
  return run_decoder(b.stream(size));
}

TEST(Crafted, EveryStepKindDecodesAsWritten) {
  StreamBuilder b(3, 0, 2);
  literals(b, "abcdefgh");
  b.match(8, 8);          // abcdefgh again
  b.literal('x');         // matched literal, differs from its match byte
  b.short_repeat();       // one byte from 8 back
  b.match(3, 20);         // overlapping copy
  b.long_repeat(1, 5);    // back to distance 8
  b.long_repeat(0, 273);  // the longest length
  b.literal('y');
  b.long_repeat(2, 2);
  b.long_repeat(3, 9);
  const DecodeOutcome r = run_decoder(b.stream());
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_EQ(r.output, b.expected);
}

// At output position 0 a match of any kind reaches before the first byte.
TEST(Crafted, AMatchKindAsTheFirstStepIsADataError) {
  struct Case {
    const char* name;
    void (*step)(StreamBuilder&);
  } const cases[] = {
      {"simple match", [](StreamBuilder& b) { b.match(1, 2); }},
      {"long repeat rep0", [](StreamBuilder& b) { b.long_repeat(0, 2); }},
      {"long repeat rep1", [](StreamBuilder& b) { b.long_repeat(1, 5); }},
      {"long repeat rep3", [](StreamBuilder& b) { b.long_repeat(3, 5); }},
      {"short repeat", [](StreamBuilder& b) { b.short_repeat(); }},
  };
  for (const Case& c : cases) {
    StreamBuilder b(3, 0, 2);
    c.step(b);
    b.literal('z');
    const DecodeOutcome r = decode(b, 8);
    EXPECT_EQ(r.decode, DecodeVerdict::data_error) << c.name;
    EXPECT_TRUE(r.outside_untouched) << c.name;
    EXPECT_EQ(r.output, std::vector<std::uint8_t>(8, 0xEE)) << c.name << ": a byte was written";
  }
}

TEST(Crafted, ADistanceUpToTheFirstByteIsAcceptedOneMoreIsNot) {
  StreamBuilder ok(0, 0, 0);
  literals(ok, "12345");
  ok.match(5, 3);  // from the first byte written
  const DecodeOutcome accepted = run_decoder(ok.stream());
  EXPECT_EQ(accepted.decode, DecodeVerdict::success);
  EXPECT_EQ(std::string(accepted.output.begin(), accepted.output.end()), "12345123");

  StreamBuilder bad(0, 0, 0);
  literals(bad, "12345");
  bad.match(6, 3);
  const DecodeOutcome refused = decode(bad, 8);
  EXPECT_EQ(refused.decode, DecodeVerdict::data_error);
  EXPECT_EQ(std::string(refused.output.begin(), refused.output.begin() + 5), "12345");
  EXPECT_TRUE(std::all_of(refused.output.begin() + 5, refused.output.end(),
                          [](std::uint8_t byte) { return byte == 0xEE; }));
}

// rep1 to rep3 start at 1: a long repeat of one of them copies the previous byte.
TEST(Crafted, RepsThatStillHoldTheirStartValueCopyThePreviousByte) {
  for (int index = 1; index <= 3; ++index) {
    StreamBuilder b(3, 0, 2);
    literals(b, "ab");
    b.long_repeat(index, 4);
    const DecodeOutcome r = run_decoder(b.stream());
    ASSERT_EQ(r.decode, DecodeVerdict::success) << index;
    EXPECT_EQ(std::string(r.output.begin(), r.output.end()), "abbbbb") << index;
  }
}

TEST(Crafted, ADistanceOfOneRepeatsThePreviousByte273Times) {
  StreamBuilder b(3, 0, 2);
  b.literal('q');
  b.match(1, 273);
  const DecodeOutcome r = run_decoder(b.stream());
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_EQ(r.output, std::vector<std::uint8_t>(274, 'q'));
}

// Copies of every length from a short distance repeat its period; from a long one they must not
// read bytes they write. Each is cut by kernel_size at every length too.
TEST(Crafted, CopiesOfEveryLengthAndDistance) {
  StreamBuilder b(0, 0, 0);
  for (int i = 0; i < 40; ++i) b.literal(static_cast<std::uint8_t>(0x30 + i));
  for (std::uint32_t distance = 1; distance <= 40; ++distance) {
    for (std::uint32_t length : {2u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 100u, 273u}) {
      b.match(distance, length);
      b.literal(static_cast<std::uint8_t>(distance * length));
    }
  }
  const DecodeOutcome r = run_decoder(b.stream());
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_TRUE(r.output == b.expected);
  // A cut inside one long copy from each kind of distance.
  for (std::uint32_t distance : {1u, 3u, 7u, 8u, 13u, 16u, 29u}) {
    StreamBuilder c(0, 0, 0);
    for (int i = 0; i < 32; ++i) c.literal(static_cast<std::uint8_t>(i * 37));
    c.match(distance, 273);
    for (std::uint32_t size = 33; size <= 32 + 273; size += 7) {
      const DecodeOutcome cut = run_decoder(c.stream(size), size + 16);
      ASSERT_EQ(cut.decode, DecodeVerdict::success);
      EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.begin() + size, cut.output.begin()));
      EXPECT_TRUE(cut.outside_untouched) << distance << " " << size;
    }
  }
}

// Slot 13 ends at distance 127, slot 14 (the first with direct bits) starts at 128; the far
// ones take up to 26 direct bits.
TEST(Crafted, DistancesAtTheEdgesOfTheirSlots) {
  StreamBuilder b(1, 2, 2);
  for (int i = 0; i < 300; ++i) b.literal(static_cast<std::uint8_t>(i * 7 + i / 13));
  for (int i = 0; i < 4000; ++i) b.long_repeat(0, 273);  // a megabyte of history, cheaply
  for (int i = 0; i < 300; ++i) b.literal(static_cast<std::uint8_t>(i * 11));
  for (std::uint32_t distance : {4u, 5u, 127u, 128u, 129u, 255u, 256u, 1u << 12, (1u << 20) + 5,
                                 static_cast<std::uint32_t>(b.expected.size())}) {
    b.match(distance, 2);
    b.literal('.');
  }
  const DecodeOutcome r = run_decoder(b.stream());
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_TRUE(r.output == b.expected);
}

TEST(Crafted, AnEarlyEndMarkerIsANormalEnd) {
  StreamBuilder b(3, 0, 2);
  literals(b, "end");
  b.match(3, 4);
  b.end_marker();
  b.literal('!');  // never reached
  const std::uint8_t fill = 0xEE;
  const DecodeOutcome r = decode(b, 32);
  ASSERT_EQ(r.decode, DecodeVerdict::success);
  EXPECT_EQ(std::string(r.output.begin(), r.output.begin() + 7), "endende");
  EXPECT_TRUE(std::all_of(r.output.begin() + 7, r.output.end(),
                          [fill](std::uint8_t byte) { return byte == fill; }));
}

// The encoder's last byte is the one that a Range below 2^24 asks for after the marker's last bit.
// Without it the marker still decodes, and only the final test can notice the cut.
TEST(Crafted, AnEndMarkerDoesNotSpareTheFinalTest) {
  StreamBuilder b(3, 0, 2);
  for (std::uint8_t byte = 0;; ++byte) {
    b.literal(byte);
    StreamBuilder ended = b;
    ended.end_marker();
    if (!ended.last_bit_needs_a_byte()) continue;
    auto stream = ended.stream(1000);
    EXPECT_EQ(run_decoder(stream).decode, DecodeVerdict::success);
    stream.pop_back();
    EXPECT_EQ(run_decoder(stream).decode, DecodeVerdict::data_error);
    break;
  }
}

TEST(Crafted, KernelSizeCutsAMatchShort) {
  StreamBuilder b(3, 0, 2);
  literals(b, "abc");
  b.match(3, 200);
  b.literal('!');
  for (std::uint32_t size : {4u, 5u, 100u, 202u}) {
    const DecodeOutcome r = run_decoder(b.stream(size));
    ASSERT_EQ(r.decode, DecodeVerdict::success) << size;
    EXPECT_TRUE(std::equal(r.output.begin(), r.output.end(), b.expected.begin())) << size;
  }
}

}  // namespace
