// Loader images for the end-to-end tests: kernels made here, streams made by liblzma or by hand,
// each turned into a real image by the image build, and booted on the board emulator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/board/board.hpp"

namespace dravlin::boot_tests {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kernel_base = 0x80060000;
inline constexpr std::uint32_t kernel_room = 0x017a0000;

// An image as the image build wrote it, with the link-time values of its linked loader.
struct Image {
  std::filesystem::path dir;
  Bytes raw;  // loader.bin
  Bytes elf;  // loader.elf
  board::LinkValues link;
};

// A kernel of `size` bytes that compresses as real code does: the cross toolchain's MIPS shared
// objects, cut and repeated as needed, with `seed` deciding where the cuts fall.
Bytes mips_kernel(std::size_t size, std::uint32_t seed = 1);

// Builds an image around `kernel` with the image build's defaults plus `options`.
Image build_image(const Bytes& kernel, const std::vector<std::string>& options = {});

// Builds an image that embeds `stream` exactly as it is.
Image build_image_from_stream(const Bytes& stream);

// An LZMA-alone stream of `kernel` from liblzma's own encoder: it ends with an end marker, and
// its header carries `header_size` as the decoded size.
Bytes lzma_alone_stream(const Bytes& kernel, std::uint64_t header_size);

// The 13-byte header: properties byte, dictionary size, decoded size, all little-endian.
Bytes stream_header(std::uint8_t properties, std::uint32_t dictionary, std::uint64_t size);

// Boots the ELF form as the previous stage would (load address 0x80060000, entry at its first
// byte), with the link-time values known to the board, in trace mode unless told otherwise.
board::BoardConfig elf_boot(const Image& image, bool trace = true);

// Boots the raw image loaded at `load_address`.
board::BoardConfig raw_boot(const Image& image, std::uint32_t load_address, bool trace = true);

// The console transcript of a successful boot, carriage returns included.
std::string success_transcript();
// ... of a rejected properties byte, and of a data error.
std::string rejected_transcript();
std::string data_error_transcript();

}  // namespace dravlin::boot_tests
