#include "console/format_number.hpp"

// The field's length is settled before anything is written, so the buffer is never touched for
// a field that does not fit; the digits are then written straight into their final places,
// least significant first from the end of the digit area.
std::int32_t format_number(char* buffer, std::uint32_t value, std::uint32_t base,
                           std::uint32_t negative, std::int32_t width, std::uint32_t left_justify,
                           char pad_char, std::uint32_t upper_case) {
  std::int32_t digits = 1;
  for (std::uint32_t rest = value; rest >= base; rest /= base) ++digits;
  const std::int32_t length = digits + (negative != 0 ? 1 : 0);
  const std::int32_t total = width > length ? width : length;
  if (total > console_field_limit) return total;

  const std::int32_t fill = total - length;
  std::int32_t fill_start;  // where the fill begins
  std::int32_t sign_at;     // where the sign goes, if any
  if (left_justify != 0) {
    sign_at = 0;
    fill_start = length;
    pad_char = ' ';
  } else if (negative != 0 && pad_char == '0') {
    sign_at = 0;
    fill_start = 1;
  } else {
    sign_at = fill;
    fill_start = 0;
  }
  for (std::int32_t i = fill_start; i < fill_start + fill; ++i) buffer[i] = pad_char;
  if (negative != 0) buffer[sign_at] = '-';

  const char letter_base = upper_case != 0 ? 'A' - 10 : 'a' - 10;
  std::int32_t at = left_justify != 0 ? length : total;  // one past the last digit
  do {
    const auto digit = static_cast<char>(value % base);
    buffer[--at] = static_cast<char>(digit < 10 ? '0' + digit : letter_base + digit);
    value /= base;
  } while (value != 0);
  return total;
}
