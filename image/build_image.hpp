// One whole image build: compress (or take) the stream, link, write the raw and the ELF form.
#pragma once

#include <cstdint>

#include "image/options.hpp"

namespace dravlin::image {

// What a build made, for the summary line.
struct ImageSummary {
  std::uint64_t kernel_size = 0;  // 0 when the stream was given with --stream
  std::uint32_t loader_size = 0;  // the code and literals: stream_start - link address
  std::uint32_t stream_size = 0;
  std::uint32_t image_size = 0;
};

// Runs the build, from the --stream file when one is given and from the kernel otherwise.
// Checks every input before anything is written, then makes DIR/loader.map,
// DIR/loader-linked.elf, DIR/loader.bin and DIR/loader.elf all together or not at all. Throws
// ImageError (nothing written) when an input is refused or a step fails.
ImageSummary build_image(const ImageOptions& options);

}  // namespace dravlin::image
