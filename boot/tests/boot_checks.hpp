// What the boot tests have in common: a small image, the console's texts, and a good hand-off.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "boot/tests/boot_images.hpp"

namespace dravlin::boot_tests {

// As they go over the line, carriage returns included.
inline const std::string banner =
    "\n\r\n\rDravlin kernel loader for AR7XXX/AR9XXX\n\r"
    "Self-relocating LZMA kernel loader for big-endian MIPS32\n\r";
inline const std::string decoded_text = banner + "Decompressing kernel... done!\n\r";
inline const std::string start_text = "Starting kernel at 80060000...\n\r\n\r";
inline const std::string success_transcript = decoded_text + start_text;
inline const std::string rejected_transcript =
    banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
inline const std::string data_error_transcript =
    banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

inline const Bytes& small_kernel() {
  static const Bytes kernel = mips_kernel(96 * 1024 + 5);
  return kernel;
}

inline const Image& small_image() {
  static const Image image = build_image(small_kernel());
  return image;
}

inline void expect_clean_hand_off(const board::BoardResult& result, const Bytes& kernel) {
  EXPECT_EQ(result.outcome, board::Outcome::handed_off) << result.detail;
  EXPECT_TRUE(result.violations.empty()) << result.violations.front();
  EXPECT_EQ(result.console, success_transcript);
  EXPECT_TRUE(result.kernel == kernel) << "the decoded kernel differs from the original";
}

}  // namespace dravlin::boot_tests
