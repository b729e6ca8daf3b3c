// decode_stream on the loader: the output base and the workspace are linker-script symbols, so
// the decoder addresses them (and every group of cells before the literals) as constants.
#include "lzma/decode_core.hpp"

extern "C" {
// 0x80060000: where the kernel is decoded and later entered.
extern std::uint8_t kernel_output_area[];
// stack_top: the cells lie directly above the loader's stack.
extern std::uint32_t probability_workspace[];
}

DecodeVerdict decode_stream() {
  return decode_in_area({kernel_output_area, kernel_output_room, probability_workspace});
}
