/*
 * Turns kernels or ready-made streams into loader images and prepares their runs on the board
 * emulator. Both builders go through one helper, which writes the input to a temporary folder,
 * runs the image build and reads the results back into an Image. The boot functions copy that
 * Image into a board configuration, which callers may adjust before the run. The last two
 * functions inspect the RAM afterwards and need a run with capture_ram set.
 */
#include "boot/tests/boot_images.hpp"

#include <algorithm>

#include "image/build_image.hpp"
#include "image/elf32.hpp"

namespace dravlin::boot_tests {

namespace {

// Builds from `input`, given to the image build as the file that `role` names.
Image run_image_build(const Bytes& input, std::filesystem::path image::ImageOptions::*role,
                      image::ImageOptions options) {
  const TempDir dir;
  // The member pointer selects which option receives the path, so one helper serves both kernels
  // and streams. The file must be written before build_image runs.
  options.*role = dir / "input";
  options.output_dir = dir.path();
  write_file(options.*role, input);
  image::build_image(options);
  const auto linked = image::Elf32File::read(dir / "loader-linked.elf");
  const auto literals = linked.section_bytes(*linked.find_section(".rodata"));
  return {read_file(dir / "loader.bin"), read_file(dir / "loader.elf"),
          Bytes(literals.begin(), literals.end()),
          board::read_link_values(dir / "loader-linked.elf")};
}

const Bytes& mips_code() {
  // The libraries are read once per process. Their order is part of what a seed means, since cuts
  // are offsets into the joined bytes.
  static const Bytes code = [] {
    Bytes all;
    for (const char* name : {"libc.so.6", "libm.so.6", "ld.so.1", "libresolv.so.2"}) {
      const Bytes part = read_file(std::filesystem::path("/usr/mips-linux-gnu/lib") / name);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return code;
}

}  // namespace

// Equal sizes and seeds give equal kernels as long as the installed libraries stay the same.
Bytes mips_kernel(std::size_t size, std::uint32_t seed) {
  const Bytes& code = mips_code();
  Bytes kernel;
  kernel.reserve(size);
  std::uint32_t state = seed;
  while (kernel.size() < size) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so the lowest four are left out of the
    // offset.
    const std::size_t start = (state >> 4) % code.size();
    // A cut is 65,536 to 131,071 bytes long, shortened at the end of the libraries or of the
    // kernel. It is at least one byte, so the loop ends.
    const std::size_t length = std::min(
        {code.size() - start, size - kernel.size(), std::size_t{65536} + (state & 0xffff)});
    kernel.insert(kernel.end(), code.begin() + static_cast<std::ptrdiff_t>(start),
                  code.begin() + static_cast<std::ptrdiff_t>(start + length));
  }
  return kernel;
}

Image build_image(const Bytes& kernel, const image::StreamSettings& settings) {
  image::ImageOptions options;
  options.settings = settings;
  return run_image_build(kernel, &image::ImageOptions::kernel, options);
}

Image build_image_from_stream(const Bytes& stream) {
  image::ImageOptions options;
  // Lets damaged streams through to the loader, which the tests want to see reject them.
  options.unchecked = true;
  return run_image_build(stream, &image::ImageOptions::stream, options);
}

Bytes marked_stream(const Bytes& kernel, std::uint64_t size) {
  // The size is set after encoding, so it may differ from the kernel's real length.
  return with_size(liblzma_encode(kernel, {1, 2, 2, true}), size);
}

board::BoardConfig elf_boot(const Image& image, bool trace) {
  board::BoardConfig config;
  config.image = image.elf;
  config.form = board::ImageForm::elf;
  config.link = image.link;
  config.trace = trace;
  // Callers with larger kernels raise this before running.
  config.budget = 30'000'000;
  config.capture_kernel = true;
  return config;
}

board::BoardConfig raw_boot(const Image& image, std::uint32_t load_address, bool trace) {
  board::BoardConfig config = elf_boot(image, trace);
  config.image = image.raw;
  config.form = board::ImageForm::raw;
  config.load_address = load_address;
  return config;
}

std::uint32_t ram_word(const board::BoardResult& result, std::uint32_t address) {
  // The mask turns a KSEG0 or KSEG1 address into a physical one: 0x80060000 becomes 0x00060000.
  // Without captured RAM, at throws.
  return be32(&result.ram.at(address & 0x1fffffff));
}

std::uint32_t deepest_stack_use(const board::BoardResult& result) {
  // The lowest word that no longer holds the fill pattern.
  auto at = static_cast<std::uint32_t>(result.memory_map.stack.begin);
  const auto top = static_cast<std::uint32_t>(result.memory_map.stack.end);
  while (at < top && ram_word(result, at) == board::ram_fill_pattern) at += 4;
  return top - at;
}

}  // namespace dravlin::boot_tests
