/*
 * Joins the loader and a stream by running binutils, then cuts the flat memory image out of the
 * linked ELF file. extract_raw_image needs the same stream that link_loader was given, because it
 * compares the two. The linker script's symbols set the bounds, and their order is tested before a
 * subtraction or copy relies on it. A layout that breaks the rules ends in an ImageError, not in a
 * partial image.
 */
#include "image/linked_loader.hpp"

#include <elf.h>

#include <algorithm>

#include "image/image_error.hpp"
#include "image/subprocess.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::image {

namespace {

std::uint32_t required_symbol(const Elf32File& linked, const char* name) {
  const auto value = linked.symbol_value(name);
  // This tests for presence, not for the value: a symbol at address 0 is accepted.
  if (!value) {
    throw ImageError(std::string("the linked loader has no symbol ") + name +
                     ": the linker script must define it");
  }
  return *value;
}

}  // namespace

Elf32File link_loader(const LoaderFiles& loader, std::span<const std::uint8_t> stream,
                      const std::filesystem::path& work) {
  // Run in the work directory with plain names, so that the map and the object name no
  // temporary paths.
  const char* const package = "binutils-mips-linux-gnu";
  // An input section that the script does not place fails the link, instead of landing where the
  // linker chooses.
  std::vector<std::string> ld = {"mips-linux-gnu-ld", "-T",
                                 loader.script,       "--orphan-handling=error",
                                 "-Map=loader.map",   "--output=loader-linked.elf"};
  // objcopy puts a binary file into .data; the new name lets the script place it apart from the
  // loader's own data. An empty stream adds no object, and extract_raw_image then expects
  // stream_start to equal image_end.
  if (!stream.empty()) {
    write_file(work / "stream.lzma", stream);
    run_tool({{"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
               "--rename-section", ".data=.stream,alloc,load,readonly,data,contents", "--strip-all",
               "stream.lzma", "stream.o"},
              work,
              package});
    ld.push_back("stream.o");
  }
  // As one group, so that the order of the archives does not matter.
  ld.push_back("--start-group");
  ld.insert(ld.end(), loader.archives.begin(), loader.archives.end());
  ld.push_back("--end-group");
  run_tool({ld, work, package});
  return Elf32File::read(work / "loader-linked.elf");
}

MemoryMap read_memory_map(const Elf32File& linked) {
  // The values fill MemoryMap by position, and as all have one type, a swapped pair would still
  // compile.
  return {required_symbol(linked, "kernel_output_area"),
          required_symbol(linked, "kernel_output_end"), required_symbol(linked, "link_address"),
          required_symbol(linked, "stream_start"), required_symbol(linked, "image_end")};
}

std::vector<std::uint8_t> extract_raw_image(const Elf32File& linked,
                                            std::span<const std::uint8_t> stream) {
  const std::uint32_t startup = required_symbol(linked, "startup");
  const MemoryMap map = read_memory_map(linked);
  if (startup != map.link_address) {
    throw ImageError("startup lies at " + hex(startup) + ", not at the link address " +
                     hex(map.link_address) + ": the linker script must place it first");
  }
  // Passing this proves link_address <= stream_start <= image_end, so the unsigned subtractions
  // below cannot wrap.
  if (map.image_end < map.stream_start || map.stream_start < map.link_address ||
      map.stream_start % 4 != 0 || map.image_end - map.stream_start != stream.size()) {
    throw ImageError("the linked stream runs from " + hex(map.stream_start) + " to " +
                     hex(map.image_end) + ", which does not hold the " +
                     std::to_string(stream.size()) +
                     "-byte stream at a 4-byte boundary: check the linker script's .stream");
  }

  std::vector<std::uint8_t> raw(map.image_end - map.link_address, 0);
  for (const auto& section : linked.sections()) {
    if ((section.flags & SHF_ALLOC) == 0 || section.size == 0) continue;
    // Comparing the size with the space left avoids an overflow in address + size. With an image
    // end of 0x1800, a section at 0x1700 has 0x100 bytes left, so a size of 0x200 is refused.
    if (section.address < map.link_address || section.address > map.image_end ||
        section.size > map.image_end - section.address) {
      throw ImageError("section " + section.name + " (" + hex(section.address) + ", " +
                       std::to_string(section.size) + " bytes) lies outside the image " +
                       hex(map.link_address) + "-" + hex(map.image_end) +
                       ": the loader has no room for it");
    }
    // An empty .bss was skipped above and does not fail the build.
    if (section.type == SHT_NOBITS) {
      throw ImageError("section " + section.name + " holds zero-initialised data, which the " +
                       "image cannot carry");
    }
    const auto bytes = linked.section_bytes(section);
    std::copy(bytes.begin(), bytes.end(), raw.begin() + (section.address - map.link_address));
  }
  // The size check above guarantees that raw holds stream.size() bytes from this position on.
  if (!std::equal(stream.begin(), stream.end(),
                  raw.begin() + (map.stream_start - map.link_address))) {
    throw ImageError("the linked image does not carry the stream at stream_start " +
                     hex(map.stream_start) + ": check the linker script's .stream");
  }
  return raw;
}

}  // namespace dravlin::image
