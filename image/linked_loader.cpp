#include "image/linked_loader.hpp"

#include <elf.h>

#include <algorithm>
#include <cstdio>

#include "image/image_error.hpp"
#include "image/memory_map.hpp"
#include "image/staging.hpp"
#include "image/subprocess.hpp"

namespace dravlin::image {

namespace {

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::uint32_t required_symbol(const Elf32File& linked, const char* name) {
  const auto value = linked.symbol_value(name);
  if (!value) {
    throw ImageError(std::string("the linked loader has no symbol ") + name +
                     ": the linker script must define it");
  }
  return *value;
}

}  // namespace

void link_loader(const std::filesystem::path& work, std::span<const std::uint8_t> stream,
                 const std::filesystem::path& script,
                 const std::vector<std::filesystem::path>& archives) {
  write_file(work / "stream.lzma", {stream.begin(), stream.end()});
  // Run in the work directory with plain names, so that the map and the object name no
  // temporary paths.
  run_tool({{"mips-linux-gnu-objcopy", "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
             "--rename-section", ".data=.stream,alloc,load,readonly,data,contents", "--strip-all",
             "stream.lzma", "stream.o"},
            work,
            "binutils-mips-linux-gnu"});
  std::vector<std::string> ld = {"mips-linux-gnu-ld",
                                 "-T",
                                 script.string(),
                                 "--orphan-handling=error",
                                 "-Map",
                                 "loader.map",
                                 "-o",
                                 "loader-linked.elf",
                                 "stream.o"};
  // The archives call one another in both directions (boot calls console and the decoder, which
  // share the stop), so ld searches them as one group whatever their order.
  ld.push_back("--start-group");
  for (const auto& archive : archives) ld.push_back(archive.string());
  ld.push_back("--end-group");
  run_tool({ld, work, "binutils-mips-linux-gnu"});
}

LinkedLayout read_layout(const Elf32File& linked) {
  return {required_symbol(linked, "stream_start"), required_symbol(linked, "image_end"),
          required_symbol(linked, "static_data_start")};
}

std::vector<std::uint8_t> extract_raw_image(const Elf32File& linked,
                                            std::span<const std::uint8_t> stream) {
  const std::uint32_t startup = required_symbol(linked, "startup");
  const LinkedLayout layout = read_layout(linked);
  if (startup != kLinkAddress) {
    throw ImageError("startup lies at " + hex(startup) + ", not at the link address " +
                     hex(kLinkAddress) + ": the linker script must place it first");
  }
  if (layout.image_end < layout.stream_start || layout.stream_start < kLinkAddress ||
      layout.stream_start % 4 != 0 || layout.image_end - layout.stream_start != stream.size()) {
    throw ImageError("the linked stream runs from " + hex(layout.stream_start) + " to " +
                     hex(layout.image_end) + ", which does not hold the " +
                     std::to_string(stream.size()) +
                     "-byte stream at a 4-byte boundary: check the linker script's .stream");
  }

  std::vector<std::uint8_t> raw(layout.image_end - kLinkAddress, 0);
  for (const auto& section : linked.sections()) {
    if ((section.flags & SHF_ALLOC) == 0 || section.size == 0) continue;
    if (section.address < kLinkAddress || section.address > layout.image_end ||
        section.size > layout.image_end - section.address) {
      throw ImageError("section " + section.name + " (" + hex(section.address) + ", " +
                       std::to_string(section.size) + " bytes) lies outside the image " +
                       hex(kLinkAddress) + "-" + hex(layout.image_end) +
                       ": the loader has no room for it");
    }
    if (section.type == SHT_NOBITS) {
      throw ImageError("section " + section.name + " holds zero-initialised data, which the " +
                       "image cannot carry");
    }
    const auto bytes = linked.section_bytes(section);
    std::copy(bytes.begin(), bytes.end(), raw.begin() + (section.address - kLinkAddress));
  }
  if (!std::equal(stream.begin(), stream.end(),
                  raw.begin() + (layout.stream_start - kLinkAddress))) {
    throw ImageError("the linked image does not carry the stream at stream_start " +
                     hex(layout.stream_start) + ": check the linker script's .stream");
  }
  return raw;
}

}  // namespace dravlin::image
