// decode_stream on the loader: the output area and the workspace are linker-script symbols, so
// the decoder addresses them (and every group of cells before the literals) as constants.
#include "lzma/decode_core.hpp"

extern "C" {
// Where the kernel is decoded and later entered, and the first byte that it may not take.
extern std::uint8_t kernel_output_area[];
extern std::uint8_t kernel_output_end[];
// The cells lie directly above the loader's stack.
extern std::uint32_t probability_workspace[];
}

DecodeVerdict decode_stream() {
  const auto room = static_cast<std::uint32_t>(kernel_output_end - kernel_output_area);
  return decode_in_area(kernel_output_area, room, probability_workspace);
}
