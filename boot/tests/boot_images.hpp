// Loader images for the end-to-end tests: kernels made here, streams made by liblzma or by hand,
// each turned into a real image by the image build, and booted on the board emulator.
#pragma once

#include <cstdint>

#include "image/lzma_stream.hpp"
#include "lzma/host/header_fields.hpp"
#include "lzma/tests/encoders.hpp"
#include "tools/board/board.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::boot_tests {

inline constexpr std::uint32_t kernel_base = 0x80060000;
inline constexpr std::uint32_t kernel_room = 0x017a0000;

// An image as the image build wrote it, with the link-time values of its linked loader.
struct Image {
  Bytes raw;       // loader.bin
  Bytes elf;       // loader.elf
  Bytes literals;  // the linked loader's .rodata
  board::LinkValues link;
};

// A kernel of `size` bytes that compresses as real code does: the cross toolchain's MIPS shared
// objects, cut and repeated as needed, with `seed` deciding where the cuts fall.
Bytes mips_kernel(std::size_t size, std::uint32_t seed = 1);

// Builds an image around `kernel`.
Image build_image(const Bytes& kernel, const image::StreamSettings& settings = {});

// Builds an image that embeds `stream` exactly as it is, sound or not.
Image build_image_from_stream(const Bytes& stream);

// A stream of `kernel` that ends with an end marker and states `size` in its header.
Bytes marked_stream(const Bytes& kernel, std::uint64_t size);

// Boots the ELF form as the previous stage would (load address 0x80060000, entry at its first
// byte), with the link-time values known to the board, in trace mode unless told otherwise. The
// budget suits a small kernel, so that a loader that hangs fails its test at once.
board::BoardConfig elf_boot(const Image& image, bool trace = true);

// Boots the raw image loaded at `load_address`.
board::BoardConfig raw_boot(const Image& image, std::uint32_t load_address, bool trace = true);

// The word at a virtual address, from a run with capture_ram.
std::uint32_t ram_word(const board::BoardResult& result, std::uint32_t address);

// How far below stack_top such a run has written, in bytes.
std::uint32_t deepest_stack_use(const board::BoardResult& result);

}  // namespace dravlin::boot_tests
