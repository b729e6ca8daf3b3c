#include "console/lp_print.hpp"

#include "console/format_number.hpp"
#include "console/stop.hpp"
#include "console/uart.hpp"

namespace {

constexpr std::int32_t text_length(const char* text) {
  std::int32_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// A plain string literal, so that it lands among the image's other literals.
constexpr const char* fatal_message = "fatal error in lp_Print!";
constexpr std::int32_t fatal_message_length = text_length(fatal_message);
static_assert(fatal_message_length == 24);

[[noreturn]] void fatal_stop() {
  console_write(0, fatal_message, fatal_message_length);
  stop_forever();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// One conversion specification, as parsed after its '%'.
struct Specification {
  bool left_justify = false;
  char pad_char = ' ';
  std::int32_t width = 0;
  char conversion = '\0';
};

// Reads a specification starting just after '%' and returns the position of its conversion
// character. Each part stands at most once and only in this order; the first character that
// no part takes is the conversion character, even one that would be a flag elsewhere.
const char* parse_specification(const char* p, Specification& spec) {
  if (*p == 'l') ++p;
  if (*p == '-') {
    spec.left_justify = true;
    ++p;
  }
  if (*p == '0') {
    spec.pad_char = '0';
    ++p;
  }
  std::uint32_t width = 0;  // unsigned so that long digit strings wrap instead of overflowing
  for (; is_digit(*p); ++p) width = width * 10 + static_cast<std::uint32_t>(*p - '0');
  spec.width = static_cast<std::int32_t>(width);
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
    }
  }
  spec.conversion = *p;
  return p;
}

// `word` is taken as signed for "d" and "D": the magnitude goes to the formatter with the sign
// as a flag, so -2147483648 prints whole.
void print_number(char* field, std::uint32_t word, std::uint32_t base, bool is_signed,
                  std::uint32_t upper_case, const Specification& spec) {
  const bool negative = is_signed && static_cast<std::int32_t>(word) < 0;
  const std::uint32_t value = negative ? 0u - word : word;
  const std::int32_t length = format_number(field, value, base, negative ? 1 : 0, spec.width,
                                            spec.left_justify ? 1 : 0, spec.pad_char, upper_case);
  if (length > console_field_limit) fatal_stop();
  console_write(0, field, length);
}

// A width of 0, and a negative one (only a wrapped width can be negative), give the character
// alone: it is the nearest reading of "no width" and keeps the field inside the buffer.
void print_character(char* field, std::uint32_t word, const Specification& spec) {
  const std::int32_t length = spec.width > 0 ? spec.width : 1;
  if (length > console_field_limit) fatal_stop();
  const auto character = static_cast<char>(word & 0xff);
  const std::int32_t at = spec.left_justify ? 0 : length - 1;
  for (std::int32_t i = 0; i < length; ++i) field[i] = ' ';
  field[at] = character;
  console_write(0, field, length);
}

void print_string(char* field, const char* string, const Specification& spec) {
  // Counting stops once the string is too long for the field: the print is fatal either way.
  std::int32_t n = 0;
  while (n <= console_field_limit && string[n] != '\0') ++n;
  const std::int32_t length = spec.width > n ? spec.width : n;
  if (length > console_field_limit) fatal_stop();
  const std::int32_t start = spec.left_justify ? 0 : length - n;
  for (std::int32_t i = 0; i < length; ++i) field[i] = ' ';
  for (std::int32_t i = 0; i < n; ++i) field[start + i] = string[i];
  console_write(0, field, length);
}

}  // namespace

std::int32_t lp_Print(const char* format, const arg_word* args) {
  char field[console_field_limit];  // every field of this print is built here, one at a time
  const char* run = format;
  for (;;) {
    const char* end = run;
    while (*end != '\0' && *end != '%') ++end;
    const auto run_length = end - run;
    if (run_length > console_field_limit) fatal_stop();
    console_write(0, run, static_cast<std::int32_t>(run_length));
    if (*end == '\0') {
      console_write(0, "", 1);  // the closing write: a lone NUL, which sends nothing
      return 0;
    }

    Specification spec;
    const char* conversion = parse_specification(end + 1, spec);
    if (spec.conversion == '\0') {
      run = conversion;  // cut off by the end of the format: the next run is empty
      continue;
    }
    run = conversion + 1;
    std::uint32_t base = 10;
    bool is_signed = false;
    std::uint32_t upper_case = 0;
    switch (spec.conversion) {
      case 'c':
        print_character(field, static_cast<std::uint32_t>(*args++), spec);
        continue;
      case 's':
        print_string(field, reinterpret_cast<const char*>(*args++), spec);
        continue;
      case 'd':
      case 'D':
        is_signed = true;
        break;
      case 'u':
      case 'U':
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      case 'X':
        upper_case = 1;
        [[fallthrough]];
      case 'x':
        base = 16;
        break;
      default:
        console_write(0, conversion, 1);  // printed as itself, straight from the format
        continue;
    }
    print_number(field, static_cast<std::uint32_t>(*args++), base, is_signed, upper_case, spec);
  }
}
