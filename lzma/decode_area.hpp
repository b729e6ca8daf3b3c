// The memory decode_stream works in. The loader's area is fixed at link time; host builds point
// the same decoder at buffers of their own.
#pragma once

#include <cstdint>

#include "lzma/decode_stream.hpp"

// The room of the loader's kernel output area: from 0x80060000 up to the loader's own link
// address 0x81800000. A larger kernel_size (such as the all-ones "unknown size") would run the
// output over the loader itself.
constexpr std::uint32_t kernel_output_room = 0x81800000u - 0x80060000u;

// Output area and probability workspace of one decode.
struct DecodeArea {
  std::uint8_t* output_base;  // first byte of the output; also the start of the dictionary
  std::uint32_t output_room;  // bytes the output may take; a larger kernel_size is a data error
  std::uint32_t* workspace;   // room for lzma_cells::workspace_cells(lc, lp) cells
};
