/*
 * Turns an ELF file held in memory into the entry address and loadable segments the board needs,
 * refusing anything but a MIPS executable with at least one such segment.
 */
#include "tools/board/elf_file.hpp"

#include <elf.h>

#include <optional>

#include "image/elf32.hpp"
#include "tools/board/board.hpp"

namespace dravlin::board {

ElfImage read_elf_image(std::span<const std::uint8_t> file) {
  std::optional<image::Elf32File> elf;
  // Parser failures become BoardError, the one type run_board promises for a malformed image.
  try {
    elf.emplace(std::vector<std::uint8_t>(file.begin(), file.end()), "the ELF image");
  } catch (const std::exception& e) {
    throw BoardError(e.what());
  }
  if (elf->machine() != EM_MIPS) throw BoardError("the ELF image is not for MIPS");
  if (elf->type() != ET_EXEC) throw BoardError("the ELF image is not an executable");
  ElfImage image{elf->entry(), {}};
  for (const image::ElfSegment& segment : elf->segments()) {
    if (segment.type != PT_LOAD) continue;
    if (segment.memory_size < segment.file_size) {
      throw BoardError(
          "the ELF image has a loadable segment whose memory size is below its "
          "file size");
    }
    const auto bytes = elf->segment_bytes(segment);
    // memory_size may exceed the bytes copied, as with .bss, so both are kept.
    image.segments.push_back(
        {segment.virtual_address, segment.memory_size, {bytes.begin(), bytes.end()}});
  }
  if (image.segments.empty()) throw BoardError("the ELF image has no loadable segment");
  return image;
}

}  // namespace dravlin::board
