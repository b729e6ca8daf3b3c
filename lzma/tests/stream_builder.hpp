// A small LZMA range encoder that writes exactly the steps a test asks for, including steps a
// real encoder never makes (a match before the first byte, a distance past the output), with
// the same probability model as the decoder. It tracks what a correct decoder must output.
#pragma once

#include <cstdint>
#include <vector>

class StreamBuilder {
 public:
  StreamBuilder(std::uint32_t lc, std::uint32_t lp, std::uint32_t pb);

  void literal(std::uint8_t byte);
  // A simple match: distance is rep0's form (1 = the previous byte); length 2-273.
  void match(std::uint32_t distance, std::uint32_t length);
  // A long repeat of rep[index] (0-3), length 2-273.
  void long_repeat(int index, std::uint32_t length);
  // One byte from rep0 back.
  void short_repeat();
  void end_marker();

  // True when the last bit written left Range below 2^24.
  bool last_bit_needs_a_byte() const { return last_bit_needs_a_byte_; }

  // Header (with size as the decoded size) and the flushed range-coded data.
  std::vector<std::uint8_t> stream(std::uint64_t size);
  // The stream with the true size: what the steps decode to.
  std::vector<std::uint8_t> stream() { return stream(expected.size()); }

  // What a correct decoder writes for the steps so far (bytes from positions that do not exist
  // yet are not modelled: the tests that make them expect a data error).
  std::vector<std::uint8_t> expected;

 private:
  void bit(std::uint32_t cell, std::uint32_t value);
  void tree(std::uint32_t first, std::uint32_t bits, std::uint32_t value);
  void reverse_tree(std::uint32_t first, std::uint32_t bits, std::uint32_t value);
  void direct(std::uint32_t bits, std::uint32_t value);
  void length(std::uint32_t coder, std::uint32_t length_value);
  void shift_low();
  void copy(std::uint32_t distance, std::uint32_t count);
  std::uint32_t pos_state() const { return static_cast<std::uint32_t>(pos_) & pos_mask_; }

  std::uint32_t lc_, lp_, pb_, pos_mask_;
  std::vector<std::uint32_t> cells_;
  std::uint64_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFF;
  bool last_bit_needs_a_byte_ = false;
  std::uint8_t cache_ = 0;
  std::uint64_t cache_size_ = 1;
  std::vector<std::uint8_t> data_;
  std::uint32_t state_ = 0;
  std::uint32_t rep_[4] = {1, 1, 1, 1};
  std::uint64_t pos_ = 0;  // positions the steps have covered, even where expected cannot
};
