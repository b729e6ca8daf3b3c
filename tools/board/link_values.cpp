#include "tools/board/link_values.hpp"

#include <elf.h>

#include <algorithm>
#include <map>

#include "image/elf32.hpp"
#include "lzma/host/header_fields.hpp"
#include "tools/board/board.hpp"

namespace dravlin::board {
namespace {

const std::map<std::string, std::optional<std::uint32_t> LinkValues::*> symbols = {
    {"startup", &LinkValues::startup},
    {"boot_main", &LinkValues::boot_main},
    {"stream_start", &LinkValues::stream_start},
    {"image_end", &LinkValues::image_end},
    {"static_data_start", &LinkValues::static_data_start},
    {"static_data_end", &LinkValues::static_data_end},
    {"stack_top", &LinkValues::stack_top}};

}  // namespace

std::optional<std::uint32_t>* LinkValues::find(const std::string& name) {
  return symbols.contains(name) ? &(this->*symbols.at(name)) : nullptr;
}

LinkValues read_link_values(const std::string& path) {
  const image::Elf32File elf = image::Elf32File::read(path);
  LinkValues values;
  for (const auto& [name, value] : symbols) values.*value = elf.symbol_value(name);
  for (const image::ElfSegment& segment : elf.segments()) {
    if (segment.type != PT_LOAD || segment.virtual_address != link_address) continue;
    const auto bytes = elf.segment_bytes(segment);
    const std::size_t code_size = values.stream_start.value_or(link_address) - link_address;
    values.code.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), code_size));
  }
  if (values.code.empty() || !values.image_end) {
    throw BoardError(path + " is not a linked loader: give the build's loader-linked.elf");
  }
  return values;
}

MemoryMap resolve_memory_map(const LinkValues& link, std::span<const std::uint8_t> image,
                             std::uint32_t load_address) {
  // The code holds every link-time value, so the same code means the same values. The stream is
  // left out: one that was damaged or padded after the build must still be able to run.
  if (image.size() < link.code.size() ||
      !std::equal(link.code.begin(), link.code.end(), image.begin())) {
    throw BoardError(
        "the symbols are of another build, whose code differs from the image's: give --symbols "
        "the loader-linked.elf that was built with this image");
  }
  const std::uint64_t image_end = link.image_end.value_or(link_address + image.size());
  const std::uint64_t static_start = link.static_data_start.value_or(round_up_32(image_end));
  const std::uint64_t static_end = link.static_data_end.value_or(static_start + 32);
  const std::uint64_t stack_top = link.stack_top.value_or(static_end + 8192);

  // Without the stream's header, the workspace and the kernel are as large as they can be.
  std::uint8_t properties = 0xff;
  std::uint32_t kernel_bytes = most_kernel_bytes;
  if (link.stream_start >= link_address &&
      *link.stream_start - link_address + stream_header_size <= image.size()) {
    const auto stream = image.subspan(*link.stream_start - link_address);
    properties = stream[0];
    kernel_bytes = std::min(static_cast<std::uint32_t>(stated_size(stream)), most_kernel_bytes);
  }
  // startup copies from the load address up to where the static data block starts in link space.
  const std::uint64_t copied = std::max<std::uint64_t>(static_start, link_address) - link_address;
  return {.loaded = {load_address, load_address + std::max<std::uint64_t>(copied, image.size())},
          .link_image = {link_address, image_end},
          .gap = {image_end, static_start},
          .static_data = {static_start, static_end},
          .stack = {static_end, stack_top},
          .workspace = {stack_top, stack_top + workspace_bytes(properties)},
          .kernel_output = {kernel_entry, kernel_entry + kernel_bytes},
          .copies = load_address != link_address,
          .guessed = !link.image_end};
}

}  // namespace dravlin::board
