// The number formatter: exact fields, and a buffer that is never written beyond the field (nor
// at all when the field is too long), shown with guard bytes on both sides.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/format_number.hpp"

namespace {

// A stray write is noticed up to 64 bytes before the field or after the buffer's end; one further
// away would miss the array altogether.
constexpr std::size_t guard_size = 64;
constexpr char guard_byte = '\xa5';

// The field buffer with guard bytes before and after it, all set to a byte no field contains.
struct GuardedBuffer {
  std::array<char, guard_size + console_field_limit + guard_size> area;
  GuardedBuffer() { area.fill(guard_byte); }
  // The field starts at index 64, so a write to a negative offset lands in the front guard.
  char* field() { return area.data() + guard_size; }
  // The bytes written, taking the first `length` characters of the field as the field.
  std::string field_text(std::int32_t length) const {
    // The length is passed explicitly because the formatter writes no NUL.
    return std::string(area.data() + guard_size, static_cast<std::size_t>(length));
  }
  // True when nothing but the first `length` characters of the field was written.
  bool untouched_outside(std::int32_t length) const {
    // The unused rest of the field buffer is checked as well as the guards: for a length of 5 only
    // indexes 64 to 68 may have changed, and for 0 none at all.
    for (std::size_t i = 0; i < area.size(); ++i) {
      const bool in_field = i >= guard_size && i < guard_size + static_cast<std::size_t>(length);
      if (!in_field && area[i] != guard_byte) return false;
    }
    return true;
  }
};

// The members stand in the order of format_number's parameters, so a row of the table reads like
// the call it makes.
struct Call {
  std::uint32_t value;
  std::uint32_t base;
  std::uint32_t negative;
  std::int32_t width;
  std::uint32_t left_justify;
  char pad_char;
  std::uint32_t upper_case;
};

std::int32_t run(GuardedBuffer& buffer, const Call& c) {
  return format_number(buffer.field(), c.value, c.base, c.negative, c.width, c.left_justify,
                       c.pad_char, c.upper_case);
}

struct FieldCase {
  Call call;
  std::string field;  // empty when nothing may be written
  // Kept apart from the field's size because the two differ above the limit: a width of 257
  // returns 257 although nothing is written.
  std::int32_t result;
};

TEST(FormatNumber, WritesExactlyTheField) {
  const std::string ones(32, '1');
  // The rows for 42 with a sign and width 5 show the placement. Three characters leave a fill of
  // 2: with '0' the sign goes to 0, the fill to 1-2 and the digits to 3-4, giving "-0042"; with a
  // blank the fill comes first, giving "  -42". The last rows take the width to the limit of 256
  // and one past it.
  const FieldCase cases[] = {
      {{0, 10, 0, 0, 0, ' ', 0}, "0", 1},
      {{0, 16, 0, 5, 0, '0', 0}, "00000", 5},
      {{0, 10, 0, 5, 1, ' ', 0}, "0    ", 5},
      {{42, 10, 0, 0, 0, ' ', 0}, "42", 2},
      {{42, 10, 0, 1, 0, ' ', 0}, "42", 2},
      {{42, 10, 0, 5, 0, ' ', 0}, "   42", 5},
      {{42, 10, 0, 5, 0, '0', 0}, "00042", 5},
      {{42, 10, 0, 5, 1, '0', 0}, "42   ", 5},
      {{42, 10, 1, 0, 0, ' ', 0}, "-42", 3},
      {{42, 10, 1, 1, 0, '0', 0}, "-42", 3},
      {{42, 10, 1, 5, 0, ' ', 0}, "  -42", 5},
      {{42, 10, 1, 5, 0, '0', 0}, "-0042", 5},
      {{42, 10, 1, 5, 1, ' ', 0}, "-42  ", 5},
      {{42, 10, 1, 5, 1, '0', 0}, "-42  ", 5},
      {{7, 10, 1, 3, 0, '0', 0}, "-07", 3},
      {{2147483648u, 10, 1, 0, 0, ' ', 0}, "-2147483648", 11},
      {{4294967295u, 10, 0, 0, 0, ' ', 0}, "4294967295", 10},
      {{4294967295u, 16, 0, 0, 0, ' ', 0}, "ffffffff", 8},
      {{4294967295u, 16, 0, 0, 0, ' ', 1}, "FFFFFFFF", 8},
      {{4294967295u, 8, 0, 0, 0, ' ', 0}, "37777777777", 11},
      {{4294967295u, 2, 0, 0, 0, ' ', 0}, ones, 32},
      {{4294967295u, 2, 1, 34, 0, '0', 0}, "-0" + ones, 34},
      {{0x80060000u, 16, 0, 8, 0, '0', 0}, "80060000", 8},
      {{0xabc, 16, 0, 5, 0, '0', 1}, "00ABC", 5},
      {{0xabc, 16, 0, 5, 1, '0', 0}, "abc  ", 5},
      {{5, 2, 0, 8, 0, '0', 0}, "00000101", 8},
      {{8, 8, 0, 0, 0, ' ', 0}, "10", 2},
      {{123, 10, 0, 2, 0, '0', 0}, "123", 3},
      {{42, 10, 0, -1, 0, '0', 0}, "42", 2},
      {{42, 10, 1, INT32_MIN, 1, ' ', 0}, "-42", 3},
      {{42, 10, 0, 256, 0, ' ', 0}, std::string(254, ' ') + "42", 256},
      {{42, 10, 1, 256, 0, '0', 0}, "-" + std::string(253, '0') + "42", 256},
      {{42, 10, 1, 256, 1, '0', 0}, "-42" + std::string(253, ' '), 256},
      {{42, 10, 0, 257, 0, ' ', 0}, "", 257},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "value " << c.call.value << " base " << c.call.base << " negative "
                 << c.call.negative << " width " << c.call.width << " left " << c.call.left_justify
                 << " pad '" << c.call.pad_char << "' upper " << c.call.upper_case);
    // A new buffer for every row, since bytes left by an earlier field would look like stray
    // writes.
    GuardedBuffer buffer;
    const std::int32_t result = run(buffer, c.call);
    EXPECT_EQ(result, c.result);
    // Taken from the expected text and not from the result, so that a row whose field is too long
    // demands an untouched buffer.
    const auto written = static_cast<std::int32_t>(c.field.size());
    EXPECT_EQ(buffer.field_text(written), c.field);
    EXPECT_TRUE(buffer.untouched_outside(written));
  }
}

TEST(FormatNumber, LeavesTheBufferUntouchedForFieldsAboveTheLimit) {
  // The widths start just above the limit and end at the largest one, where adding anything to the
  // width would overflow.
  for (const std::int32_t width : {257, 258, 1000, 65536, INT32_MAX}) {
    // Bit 0 is the sign, bit 1 left-justification and bit 2 zero padding, so 0 to 7 cover every
    // combination.
    for (const std::uint32_t flags : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
      const Call call{
          0xffffffff, 2, flags & 1, width, (flags >> 1) & 1, (flags & 4) != 0 ? '0' : ' ', 1};
      GuardedBuffer buffer;
      // The value has 32 binary digits, 33 characters with a sign, so the width decides the length
      // in every case and must come back unchanged.
      EXPECT_EQ(run(buffer, call), width);
      EXPECT_TRUE(buffer.untouched_outside(0)) << "width " << width << " flags " << flags;
    }
  }
}

// The C library's printf agrees with the formatter wherever both apply (bases 8, 10 and 16,
// widths that are not negative), so it serves as an independent check over a wide grid.
TEST(FormatNumber, AgreesWithPrintfOverAGridOfValuesWidthsAndFlags) {
  struct Conversion {
    std::uint32_t base;
    std::uint32_t negative;
    std::uint32_t upper_case;
    const char* printf_conversion;
  };
  // The long long conversions are needed for the negative row: the formatter takes a full 32-bit
  // magnitude with a separate sign, and -4294967295 does not fit in 32 bits.
  const Conversion conversions[] = {
      {10, 0, 0, "llu"}, {10, 1, 0, "lld"}, {8, 0, 0, "llo"}, {16, 0, 0, "llx"}, {16, 0, 1, "llX"},
  };
  // Many values come in pairs around a change in digit count, such as 7 and 8 in octal, 9 and 10
  // in decimal, or 255 and 256 in hexadecimal.
  const std::uint32_t values[] = {0,          1,          7,          8,          9,
                                  10,         15,         16,         42,         255,
                                  256,        4095,       65535,      0x7fffffff, 0x80000000,
                                  0x80060000, 0xfffffffe, 0xffffffff, 0x12345678, 0x9abcdef0};
  const std::int32_t widths[] = {INT32_MIN, -5, -1, 0, 1, 2, 3, 5, 8, 10, 11, 12, 20, 33, 200, 256};
  for (const Conversion& conversion : conversions) {
    for (const std::uint32_t value : values) {
      if (conversion.negative != 0 && value == 0) continue;  // printf has no "-0"
      for (const std::int32_t width : widths) {
        for (const std::uint32_t left : {0u, 1u}) {
          for (const char pad : {' ', '0'}) {
            // The star takes the width from the argument list. With both flags, as in "%-0*llu",
            // printf ignores the zero, which matches the formatter's blanks after a left-justified
            // field.
            const std::string spec = std::string("%") + (left != 0 ? "-" : "") +
                                     (pad == '0' ? "0" : "") + "*" + conversion.printf_conversion;
            // printf derives the sign from the value, so the formatter's flag has to be turned
            // into a negative number here.
            const long long signed_value =
                conversion.negative != 0 ? -static_cast<long long>(value) : value;
            // Room for the widest field of 256 characters and its NUL.
            char expected[300];
            // A negative width is passed as 0 because printf would read it as a left-justify flag
            // with a positive width, while the formatter takes it as no fill.
            const int expected_length = std::snprintf(expected, sizeof expected, spec.c_str(),
                                                      width < 0 ? 0 : width, signed_value);

            GuardedBuffer buffer;
            const std::int32_t result =
                format_number(buffer.field(), value, conversion.base, conversion.negative, width,
                              left, pad, conversion.upper_case);
            // Fatal, so that one defect reports its first combination and not thousands. It also
            // comes before the result is used as a length for reading the buffer.
            ASSERT_EQ(result, expected_length) << spec << " " << signed_value << " " << width;
            ASSERT_EQ(buffer.field_text(result), std::string(expected))
                << spec << " " << signed_value << " " << width;
            ASSERT_TRUE(buffer.untouched_outside(result));
          }
        }
      }
    }
  }
}

}  // namespace
