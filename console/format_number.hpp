// The number formatter of the console's formatting engine.
#pragma once

#include <cstdint>

// The largest field, in characters, that the formatting engine's field buffer holds.
inline constexpr std::int32_t console_field_limit = 256;

// Writes one number field from buffer[0]: the digits of `value` in `base` (2, 8, 10 or 16; a
// base below 2 is never passed), most significant first, with letters a-f (A-F when
// `upper_case` is set); a minus sign in front when `negative` is set, whatever `value` is; and
// fill up to `width` characters (signed: zero or negative means none). Left-justified fields
// are filled with blanks after the digits; right-justified ones with `pad_char` before them,
// except that a negative field padded with '0' keeps its sign in front of the zeros.
//
// Returns T, the field's length: `width` when it exceeds the sign and digits, else their count.
// When T is at most console_field_limit, buffer[0..T-1] holds the field and nothing after it is
// touched (no NUL is written); when T exceeds the limit the buffer is left untouched.
std::int32_t format_number(char* buffer, std::uint32_t value, std::uint32_t base,
                           std::uint32_t negative, std::int32_t width, std::uint32_t left_justify,
                           char pad_char, std::uint32_t upper_case);
