/*
 * Runs one image build from start to finish, with every intermediate file kept in the work folder
 * of a staging object until a single commit at the end. The loader is linked twice: first without
 * a stream, only to learn the memory map and so the room there is, then with the real stream,
 * whose raw image becomes the outputs. Between the two links the stream is either compressed from
 * the kernel or read ready-made, and both ways must pass the same fit test. A refused input throws
 * ImageError, which leaves before the commit.
 */
#include "image/build_image.hpp"

#include <fstream>

#include "image/elf_form.hpp"
#include "image/image_error.hpp"
#include "image/input_checks.hpp"
#include "image/interruption.hpp"
#include "image/linked_loader.hpp"
#include "image/staging.hpp"
#include "lzma/stream_header.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {

namespace {

// Serves both the overwrite test and the commit, so a name added here must also be a file present
// in the work folder by then.
const std::vector<std::string> outputs = {"loader.map", "loader-linked.elf", "loader.bin",
                                          "loader.elf"};

void refuse_to_overwrite(const fs::path& input, const fs::path& output_dir) {
  for (const std::string& name : outputs) {
    std::error_code missing;
    // Compares the files themselves, not the spelling of their paths, so a link to an output is
    // caught too. The error code keeps a missing file from throwing: it simply matches nothing.
    if (fs::equivalent(input, output_dir / name, missing)) {
      throw ImageError("the input " + input.string() + " is also the output " +
                       (output_dir / name).string() +
                       " and would be lost: rename it, or choose another folder with -o DIR");
    }
  }
}

fs::path loader_file(const fs::path& path) {
  if (!fs::is_regular_file(path)) {
    throw ImageError("the loader's file " + path.string() +
                     " does not exist: build the loader first (./dravlin image does)");
  }
  return fs::absolute(path);
}

LoaderFiles loader_files(const ImageOptions& options) {
  LoaderFiles files{loader_file(options.script), {}};
  for (const fs::path& archive : options.archives) files.archives.push_back(loader_file(archive));
  // The list is read only when no archive was given directly. Its relative lines resolve against
  // the current folder, not the list's own.
  if (files.archives.empty()) {
    std::ifstream list(loader_file(options.archive_list));
    for (std::string line; std::getline(list, line);) {
      if (!line.empty()) files.archives.push_back(loader_file(line));
    }
  }
  return files;
}

Bytes read_kernel(const ImageOptions& options, const MemoryMap& map) {
  const std::string name = options.kernel;
  // Asks for one byte more than fits, so an oversized kernel still shows as such below: with a
  // room of 4096, 4097 bytes are enough to refuse it.
  Bytes kernel = read_file(name, map.kernel_room() + 1);
  // Before the size: a vmlinux with debug information is too large only for being an ELF file.
  if (!options.unchecked) check_raw_kernel(kernel, name);
  // This test and the next hold even with `unchecked`.
  if (kernel.empty()) {
    throw ImageError("the kernel " + name + " is empty: give the raw kernel image to boot");
  }
  if (kernel.size() > map.kernel_room()) {
    throw ImageError("the kernel " + name + " is larger than " + std::to_string(map.kernel_room()) +
                     " bytes (" + hex(map.kernel_room()) + "): decoded at " +
                     hex(map.kernel_output_area) + " it would overwrite the loader at " +
                     hex(map.link_address) + "; build a smaller kernel");
  }
  return kernel;
}

// The ELF form puts the image at the kernel's address, and the copy from there to the link address
// is only sound when the two ranges do not overlap.
void check_stream_fits(const Bytes& stream, const MemoryMap& map) {
  if (stream.size() <= map.stream_room()) return;
  throw ImageError("the stream is larger than " + std::to_string(map.stream_room()) +
                   " bytes: loaded at " + hex(map.kernel_output_area) +
                   " the image would overlap its own link range at " + hex(map.link_address) +
                   ", so the loader could not move itself; build a smaller kernel");
}

Bytes read_stream(const ImageOptions& options, const MemoryMap& map) {
  const std::string name = options.stream;
  Bytes stream = read_file(name, map.stream_room() + 1);
  if (stream.size() < stream_header_size) {
    throw ImageError("the stream " + name + " is " + std::to_string(stream.size()) +
                     " bytes long, shorter than the 13-byte LZMA-alone header the loader "
                     "reads: give a whole LZMA-alone stream");
  }
  // Comes before the content check, so a stream over the room is reported as too large whatever it
  // holds.
  check_stream_fits(stream, map);
  if (!options.unchecked) check_stream(stream, name, map.kernel_room());
  return stream;
}

}  // namespace

ImageSummary build_image(const ImageOptions& options) {
  const LoaderFiles loader = loader_files(options);
  OutputStaging staging(options.output_dir);
  const fs::path& work = staging.work();
  // Only now: a path such as new/../old leads nowhere until its folders exist.
  refuse_to_overwrite(options.kernel, options.output_dir);
  // Both paths are tested whichever one is used; the one left empty matches no output.
  refuse_to_overwrite(options.stream, options.output_dir);

  // The linker script is the memory map: a link without a stream tells how much room there is.
  const MemoryMap map = read_memory_map(link_loader(loader, {}, work));
  Bytes kernel, stream;
  if (options.stream.empty()) {
    kernel = read_kernel(options, map);
    stream = compress_kernel(kernel, options.settings, work);
    // A kernel that fits its own room says nothing about the stream's, which is a separate limit.
    check_stream_fits(stream, map);
  } else {
    stream = read_stream(options, map);
  }

  const Bytes raw = extract_raw_image(link_loader(loader, stream, work), stream);
  write_file(work / "loader.bin", raw);
  write_file(work / "loader.elf", make_elf_form(raw, map.kernel_output_area));
  // The last chance to stop: the commit that follows replaces the outputs.
  stop_if_interrupted();
  staging.commit(outputs);
  // The raw image is the loader followed by the stream, so the difference is the loader: 10000 raw
  // bytes with a 9000-byte stream leave 1000.
  return {kernel.size(), raw.size() - stream.size(), stream.size()};
}

}  // namespace dravlin::image
