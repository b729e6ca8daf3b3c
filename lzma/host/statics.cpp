// Host builds have no linker script: the decoder's static words are ordinary zeroed variables.
#include "lzma/statics.hpp"

extern "C" {
std::uint32_t stream_remaining = 0;
const std::uint8_t* stream_cursor = nullptr;
DecoderProperties decoder_properties = {0, 0, 0, nullptr};
std::uint32_t kernel_size = 0;
}
