// One whole image build: check, compress (or take) the stream, link, write the raw and the ELF
// form.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "image/lzma_stream.hpp"

namespace dravlin::image {

// What to build, and where.
struct ImageOptions {
  std::filesystem::path kernel;  // the raw kernel to compress; not used when `stream` is given
  std::filesystem::path stream;  // a prepared LZMA-alone stream to embed as it is
  std::filesystem::path output_dir = "build/image";
  StreamSettings settings;
  bool unchecked = false;  // skip the checks of image/input_checks.hpp, and only those

  // The loader: its linker script, and `archives` or else those that `archive_list` names, one
  // a line.
  std::filesystem::path script = DRAVLIN_LOADER_SCRIPT;
  std::vector<std::filesystem::path> archives;
  std::filesystem::path archive_list = DRAVLIN_LOADER_ARCHIVES;
};

// What a build made, in bytes.
struct ImageSummary {
  std::size_t kernel_size = 0;  // 0 when the stream was given
  std::size_t loader_size = 0;  // the code and literals: stream_start - link address
  std::size_t stream_size = 0;
};

// Makes loader.map, loader-linked.elf, loader.bin and loader.elf in the output directory, all
// together. When an input is refused, a step fails or the build is interrupted, it throws a
// std::runtime_error with the message for the user and leaves everything as it was.
ImageSummary build_image(const ImageOptions& options);

}  // namespace dravlin::image
