#include "image/build_image.hpp"

#include <fstream>

#include "image/elf_form.hpp"
#include "image/image_error.hpp"
#include "image/linked_loader.hpp"
#include "image/lzma_stream.hpp"
#include "image/memory_map.hpp"
#include "image/staging.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {

namespace {

// Reads a whole file, but no more than `limit` + 1 bytes, so that an oversized input is refused
// without being read entirely.
std::vector<std::uint8_t> read_input(const fs::path& path, std::uint64_t limit, const char* what) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw ImageError("cannot open the " + std::string(what) + " " + path.string() +
                     ": check that the file exists and is readable");
  }
  std::vector<std::uint8_t> bytes;
  char buffer[1 << 16];
  while (file && bytes.size() <= limit) {
    file.read(buffer, sizeof buffer);
    bytes.insert(bytes.end(), buffer, buffer + file.gcount());
  }
  if (file.bad()) throw ImageError("cannot read the " + std::string(what) + " " + path.string());
  return bytes;
}

std::vector<std::uint8_t> read_kernel(const fs::path& path) {
  auto kernel = read_input(path, kKernelAreaSize, "kernel");
  if (kernel.empty()) {
    throw ImageError("the kernel " + path.string() +
                     " is empty: give the raw kernel image to boot");
  }
  if (kernel.size() > kKernelAreaSize) {
    throw ImageError("the kernel " + path.string() + " is larger than " +
                     std::to_string(kKernelAreaSize) +
                     " bytes (0x017a0000): decoded at 0x80060000 it would overwrite the loader "
                     "at 0x81800000; build a smaller kernel");
  }
  return kernel;
}

std::vector<std::uint8_t> read_stream(const fs::path& path) {
  // The image itself is bounded later; this limit only keeps an absurd file from being read.
  auto stream = read_input(path, std::uint64_t{1} << 31, "stream");
  if (stream.size() < kStreamHeaderSize) {
    throw ImageError("the stream " + path.string() + " is " + std::to_string(stream.size()) +
                     " bytes long, shorter than the 13-byte LZMA-alone header the loader "
                     "reads: give a whole LZMA-alone stream");
  }
  return stream;
}

fs::path existing_file(const fs::path& path, const char* what) {
  if (!fs::is_regular_file(path)) {
    throw ImageError("the " + std::string(what) + " " + path.string() +
                     " does not exist; build the target preset first (./dravlin image does)");
  }
  return fs::absolute(path);
}

}  // namespace

ImageSummary build_image(const ImageOptions& options) {
  ImageSummary summary;
  std::vector<std::uint8_t> kernel;
  std::vector<std::uint8_t> stream;
  if (!options.stream.empty()) {
    stream = read_stream(options.stream);
  } else {
    kernel = read_kernel(options.kernel);
    summary.kernel_size = kernel.size();
  }
  const fs::path script = existing_file(options.script, "linker script");
  std::vector<fs::path> archives;
  for (const auto& archive : options.archives) {
    archives.push_back(existing_file(archive, "loader archive"));
  }

  OutputStaging staging(options.output_dir);
  if (!kernel.empty()) stream = compress_kernel(kernel, options.settings, staging.work());
  link_loader(staging.work(), stream, script, archives);
  const Elf32File linked = Elf32File::read((staging.work() / "loader-linked.elf").string());
  const std::vector<std::uint8_t> raw = extract_raw_image(linked, stream);

  // The ELF form puts the image at the kernel's address; the copy to the link address is only
  // sound when the image, rounded up to 32 bytes, ends at or below it.
  if ((raw.size() + 31) / 32 * 32 > kKernelAreaSize) {
    throw ImageError("the image is " + std::to_string(raw.size()) +
                     " bytes: loaded at 0x80060000 it would overlap its own link range at "
                     "0x81800000, so the loader could not move itself; the stream must be "
                     "smaller (at most " +
                     std::to_string(kKernelAreaSize - (raw.size() - stream.size())) +
                     " bytes with this loader)");
  }

  write_file(staging.work() / "loader.bin", raw);
  write_file(staging.work() / "loader.elf", make_elf_form(raw));
  staging.commit({"loader.map", "loader-linked.elf", "loader.bin", "loader.elf"});

  summary.stream_size = static_cast<std::uint32_t>(stream.size());
  summary.image_size = static_cast<std::uint32_t>(raw.size());
  summary.loader_size = summary.image_size - summary.stream_size;
  return summary;
}

}  // namespace dravlin::image
