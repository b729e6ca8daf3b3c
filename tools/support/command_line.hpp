// What the host programs' command lines have in common.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace dravlin {

// An unsigned number in decimal or, after 0x, in hexadecimal; nothing for any other text.
inline std::optional<std::uint64_t> parse_number(std::string_view text) {
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  if (hexadecimal) text.remove_prefix(2);
  std::uint64_t value = 0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, hexadecimal ? 16 : 10);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The transform for every numeric option: parse_number's forms, from `least` to `most`. Left to
// itself, CLI11 would read 010 as eight.
inline CLI::Validator number(std::uint64_t least, std::uint64_t most) {
  const auto to_decimal = [=](std::string& text) -> std::string {
    const auto value = parse_number(text);
    if (!value || *value < least || *value > most) {
      return "'" + text + "' is not valid: give a number from " + std::to_string(least) + " to " +
             std::to_string(most);
    }
    text = std::to_string(*value);
    return {};
  };
  return {to_decimal, ""};
}

// Prints `text` on standard output; throws std::system_error unless all of it arrived.
inline void print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot write to standard output");
  }
}

}  // namespace dravlin
