// The boot flow's one print call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "console/lp_print.hpp"

namespace console_printf_detail {

// An argument as one word: integers (and enums) as their low 32 bits, pointers as their
// address. Wider integers are refused: they would not be one 32-bit word on the target.
template <class T>
arg_word to_arg_word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<arg_word>(value);
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>,
                  "console_printf takes integers, characters and pointers only");
    static_assert(sizeof(T) <= sizeof(std::uint32_t),
                  "console_printf prints 32-bit words: convert wider integers explicitly");
    return static_cast<arg_word>(static_cast<std::uint32_t>(value));
  }
}

}  // namespace console_printf_detail

// Prints `format` through lp_Print with `args` laid out as consecutive argument words, in the
// order given (see lp_Print for the grammar, the limits and the fatal stop). Returns 0.
// Expanded in place, so that it adds no frame to the deepest call chain.
template <class... Args>
[[gnu::always_inline]] inline std::int32_t console_printf(const char* format, Args... args) {
  // A print without arguments still needs an array; its one word is never read.
  constexpr std::size_t count = sizeof...(Args) > 0 ? sizeof...(Args) : 1;
  const arg_word words[count] = {console_printf_detail::to_arg_word(args)...};
  return lp_Print(format, words);
}
