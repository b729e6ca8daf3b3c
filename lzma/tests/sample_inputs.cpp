/*
 * Generates the test inputs in memory from fixed seeds and adds slices of two library files when
 * they exist. The helpers each produce one kind of data, and the last function names the results
 * and fixes their order. Since mt19937 gives the same numbers everywhere, the generated inputs are
 * identical on every run; only the file slices depend on the machine.
 */
#include "lzma/tests/sample_inputs.hpp"

#include <iostream>
#include <iterator>
#include <random>
#include <tuple>

#include "tools/support/files.hpp"

namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(size);
  // Takes the top 8 bits of each 32-bit draw, one draw per byte.
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator() >> 24);
  return bytes;
}

// Words from a small vocabulary with punctuation: compresses like prose, many short matches.
std::vector<std::uint8_t> text(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {
      "the",    "kernel", "loader", "decodes",    "stream",      "into",      "memory",
      "at",     "boot",   "and",    "then",       "jumps",       "to",        "its",
      "entry",  "with",   "four",   "saved",      "argument",    "registers", "cache",
      "line",   "write",  "back",   "invalidate", "instruction", "data",      "error",
      "halted", "system", "serial", "console"};
  std::mt19937 generator(seed);
  std::string out;
  while (out.size() < size) {
    out += words[generator() % std::size(words)];
    // One word in 16 ends a sentence, one is followed by a comma and the other 14 by a space.
    const auto r = generator() % 16;
    out += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  // The last word usually runs past the requested size, so the text is cut to length, possibly
  // inside a word.
  out.resize(size);
  return {out.begin(), out.end()};
}

// A random block, repeated with changes at growing distances up to far beyond 1 MiB, so that
// matches use most distance slots and lengths up to the longest.
std::vector<std::uint8_t> far_matches(std::uint32_t seed) {
  std::mt19937 generator(seed);
  // seed + 1 keeps the block's bytes apart from the sequence that seeds the fillers.
  const std::vector<std::uint8_t> block = random_bytes(4096, seed + 1);
  std::vector<std::uint8_t> out;
  // The gap takes the 11 values 1, 4, 16 up to 2^20, so neighbouring blocks start from 4097 to
  // 1052672 bytes apart.
  for (std::size_t gap = 1; gap <= (1u << 20); gap *= 4) {
    out.insert(out.end(), block.begin(), block.end());
    auto filler = random_bytes(gap, static_cast<std::uint32_t>(generator()));
    out.insert(out.end(), filler.begin(), filler.end());
  }
  out.insert(out.end(), block.begin(), block.end());
  // Flipping one bit splits a long match into two around a literal that differs from the byte at
  // the match distance.
  for (int i = 0; i < 64; ++i) out[generator() % out.size()] ^= 0x40;  // break some matches
  return out;
}

// Bytes from a file, offset and size clipped to what the file holds; empty when it is missing.
std::vector<std::uint8_t> file_slice(const char* path, std::size_t offset, std::size_t size) {
  if (!std::filesystem::exists(path)) {
    std::cerr << "sample inputs: " << path << " is missing; its MIPS code sample is left out\n";
    return {};
  }
  const dravlin::Bytes all = dravlin::read_file(path);
  // A file that ends before the offset is read from its start instead, so only an empty file gives
  // an empty slice here.
  if (offset >= all.size()) offset = 0;
  // Near the end the slice is shorter: 0x40000 bytes asked for at 0x20000 of a 0x30000-byte file
  // give 0x10000.
  const std::size_t end = std::min(all.size(), offset + size);
  return {all.begin() + static_cast<std::ptrdiff_t>(offset),
          all.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace

// The names are used elsewhere: tests select samples by them and the vector tool builds file names
// from them. A rename can silently drop a sample from a test.
std::vector<SampleInput> sample_inputs() {
  std::vector<SampleInput> inputs;
  inputs.push_back({"empty", {}});
  inputs.push_back({"one_byte", {0x5a}});
  inputs.push_back({"run_of_a", std::vector<std::uint8_t>(1000, 'a')});
  // Far longer than the longest single match of 273 bytes, so the run needs many matches in a row.
  inputs.push_back({"long_zero_run", std::vector<std::uint8_t>(70000, 0)});
  inputs.push_back({"text", text(48 * 1024, 7)});
  inputs.push_back({"random", random_bytes(20000, 11)});
  auto mixed = text(16 * 1024, 3);
  auto noise = random_bytes(8 * 1024, 5);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  // The same seed gives the same text again, 24576 bytes after its first copy, with noise in
  // between.
  auto again = text(16 * 1024, 3);
  mixed.insert(mixed.end(), again.begin(), again.end());
  inputs.push_back({"mixed", std::move(mixed)});
  inputs.push_back({"far_matches", far_matches(13)});
  for (const auto& [name, path, offset] :
       {std::tuple{"mips_libc", "/usr/mips-linux-gnu/lib/libc.so.6", std::size_t{0x20000}},
        std::tuple{"mips_libstdcxx", "/usr/mips-linux-gnu/lib/libstdc++.so.6",
                   std::size_t{0x40000}}}) {
    auto code = file_slice(path, offset, 256 * 1024);
    if (!code.empty()) inputs.push_back({name, std::move(code)});
  }
  return inputs;
}
