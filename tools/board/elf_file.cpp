#include "tools/board/elf_file.hpp"

#include <elf.h>

#include <stdexcept>

namespace dravlin::board {
namespace {

// Bounds-checked big-endian field access: every offset comes from the file itself.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}

  std::uint32_t u32(std::uint64_t offset) const {
    need(offset, 4);
    return std::uint32_t{file_[offset]} << 24 | std::uint32_t{file_[offset + 1]} << 16 |
           std::uint32_t{file_[offset + 2]} << 8 | file_[offset + 3];
  }
  std::uint16_t u16(std::uint64_t offset) const {
    need(offset, 2);
    return static_cast<std::uint16_t>(file_[offset] << 8 | file_[offset + 1]);
  }
  std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t size) const {
    need(offset, size);
    return file_.subspan(offset, size);
  }
  std::string c_string(std::uint64_t offset, std::uint64_t limit) const {
    std::string text;
    for (std::uint64_t at = offset; at < limit; ++at) {
      need(at, 1);
      if (file_[at] == 0) return text;
      text.push_back(static_cast<char>(file_[at]));
    }
    throw std::runtime_error("ELF string table entry is not terminated");
  }

 private:
  void need(std::uint64_t offset, std::uint64_t size) const {
    if (offset > file_.size() || size > file_.size() - offset) {
      throw std::runtime_error("ELF file is truncated: a header points past its end");
    }
  }
  std::span<const std::uint8_t> file_;
};

void check_header(const Reader& elf, std::span<const std::uint8_t> file) {
  if (!looks_like_elf(file)) throw std::runtime_error("not an ELF file (no ELF magic)");
  auto ident = elf.bytes(0, EI_NIDENT);
  if (ident[EI_CLASS] != ELFCLASS32 || ident[EI_DATA] != ELFDATA2MSB) {
    throw std::runtime_error("not a 32-bit big-endian ELF file; the board runs MIPS32 BE images");
  }
}

}  // namespace

bool looks_like_elf(std::span<const std::uint8_t> file) {
  return file.size() >= SELFMAG && file[0] == ELFMAG0 && file[1] == ELFMAG1 && file[2] == ELFMAG2 &&
         file[3] == ELFMAG3;
}

ElfImage read_elf_image(std::span<const std::uint8_t> file) {
  Reader elf(file);
  check_header(elf, file);
  if (elf.u16(18) != EM_MIPS) throw std::runtime_error("ELF file is not for MIPS");
  if (elf.u16(16) != ET_EXEC) throw std::runtime_error("ELF file is not an executable");
  ElfImage image;
  image.entry = elf.u32(24);
  const std::uint32_t phoff = elf.u32(28);
  const std::uint16_t phentsize = elf.u16(42);
  const std::uint16_t phnum = elf.u16(44);
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::uint64_t ph = std::uint64_t{phoff} + std::uint64_t{i} * phentsize;
    if (elf.u32(ph) != PT_LOAD) continue;
    ElfSegment segment;
    const std::uint32_t offset = elf.u32(ph + 4);
    segment.address = elf.u32(ph + 8);
    const std::uint32_t file_size = elf.u32(ph + 16);
    segment.memory_size = elf.u32(ph + 20);
    if (segment.memory_size < file_size) {
      throw std::runtime_error("ELF program header has a memory size below its file size");
    }
    auto bytes = elf.bytes(offset, file_size);
    segment.bytes.assign(bytes.begin(), bytes.end());
    image.segments.push_back(std::move(segment));
  }
  if (image.segments.empty()) throw std::runtime_error("ELF file has no loadable segment");
  return image;
}

std::map<std::string, std::uint32_t> read_elf_symbols(std::span<const std::uint8_t> file) {
  Reader elf(file);
  check_header(elf, file);
  std::map<std::string, std::uint32_t> symbols;
  const std::uint32_t shoff = elf.u32(32);
  const std::uint16_t shentsize = elf.u16(46);
  const std::uint16_t shnum = elf.u16(48);
  auto section = [&](std::uint32_t index) { return std::uint64_t{shoff} + index * shentsize; };
  for (std::uint16_t i = 0; i < shnum; ++i) {
    const std::uint64_t sh = section(i);
    if (elf.u32(sh + 4) != SHT_SYMTAB) continue;
    const std::uint32_t offset = elf.u32(sh + 16);
    const std::uint32_t size = elf.u32(sh + 20);
    const std::uint32_t link = elf.u32(sh + 24);
    const std::uint32_t entsize = elf.u32(sh + 36);
    if (entsize < 16 || link >= shnum) throw std::runtime_error("ELF symbol table is malformed");
    const std::uint64_t strings = elf.u32(section(link) + 16);
    const std::uint64_t strings_end = strings + elf.u32(section(link) + 20);
    for (std::uint64_t entry = offset; entry + entsize <= std::uint64_t{offset} + size;
         entry += entsize) {
      const std::uint32_t name = elf.u32(entry);
      if (name == 0) continue;
      symbols.emplace(elf.c_string(strings + name, strings_end), elf.u32(entry + 4));
    }
  }
  return symbols;
}

}  // namespace dravlin::board
