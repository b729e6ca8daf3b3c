// The console's printf-style formatting engine.
#pragma once

#include <cstdint>

// One argument of a print: a 32-bit integer, a character in bits 0-7, or a string's address.
// 32 bits on the loader's target; pointer-wide on a 64-bit host so that an address fits, where
// integers still occupy only the low 32 bits.
using arg_word = std::uintptr_t;

// Prints `format` on the console, taking one word from `args` for each conversion that needs
// one, in order. The grammar after each '%': an optional 'l' (ignored), '-' (left-justify),
// '0' (pad numbers with zeros), a decimal width (wraps modulo 2^32, read as signed), a precision
// '.' digits (ignored), then the conversion: d D (signed decimal), u U (unsigned decimal),
// o O (octal), b (binary), x X (hexadecimal, lower and upper case), c (character), s (string).
// Any other conversion character prints itself and takes no word; a specification cut off by
// the end of the format prints nothing. Character and string fields are filled with blanks; a
// negative width (a wrapped one) means no fill for every kind of field.
//
// Returns 0. A literal run of the format or a field longer than 256 characters is fatal: what
// came before stays on the console, then "fatal error in lp_Print!" is sent and stop_forever
// never returns. Nothing is ever written outside the print's own 256-character field buffer.
std::int32_t lp_Print(const char* format, const arg_word* args);
