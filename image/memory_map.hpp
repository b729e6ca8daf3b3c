// The addresses and bounds of the loader's memory map that the image build needs.
#pragma once

#include <cstdint>

namespace dravlin::image {

// Where the loader is linked and runs; the raw image's first byte lies here.
inline constexpr std::uint32_t kLinkAddress = 0x81800000;

// Where the kernel is decoded and entered, and where the ELF form places the image.
inline constexpr std::uint32_t kLoadAddress = 0x80060000;

// The kernel must end at or below the link address: its largest size in bytes.
inline constexpr std::uint32_t kKernelAreaSize = kLinkAddress - kLoadAddress;

}  // namespace dravlin::image
