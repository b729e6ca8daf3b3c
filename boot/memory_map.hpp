#pragma once
// Link-time values of the image that the boot flow uses. The linker script (boot/loader.ld) is
// the one place that fixes them; the code sees each as the address of a symbol.

#include <cstdint>

extern "C" {
// The embedded LZMA-alone stream occupies [stream_start, image_end).
extern const std::uint8_t stream_start[];
extern const std::uint8_t image_end[];

// First byte of the kernel output area (0x80060000): where the kernel is decoded and entered.
extern std::uint8_t kernel_output_area[];

// Word 7 of the static data block: where the kernel is decoded and entered. Set before the
// header is read, read back once after a successful decode.
extern std::uint32_t kernel_load_address;
}
