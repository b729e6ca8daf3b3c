/*
 * Parses a 32-bit big-endian ELF file held in memory. The constructor does all the checking: it
 * reads the header, then segments, sections, section names and symbols, and throws ImageError as
 * soon as a range it needs leaves the file. The lookups afterwards do no range tests of their own
 * and rely on that. Pointers and spans they hand out refer to storage inside the object, so they
 * must not outlive it.
 */
#include "image/elf32.hpp"

#include <elf.h>

#include "image/image_error.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::image {

bool has_elf_magic(std::span<const std::uint8_t> bytes) {
  // The size test must come first: it keeps a shorter span from being indexed.
  return bytes.size() >= SELFMAG && bytes[EI_MAG0] == ELFMAG0 && bytes[EI_MAG1] == ELFMAG1 &&
         bytes[EI_MAG2] == ELFMAG2 && bytes[EI_MAG3] == ELFMAG3;
}

Elf32File::Elf32File(std::vector<std::uint8_t> bytes, const std::string& what)
    : bytes_(std::move(bytes)) {
  const auto fail = [&](const std::string& problem) {
    throw ImageError(what + " is not a usable ELF file: " + problem);
  };
  const auto inside = [this](std::uint64_t offset, std::uint64_t size) {
    // Subtracting after the first test cannot wrap, whereas adding offset and size might. In a
    // 100-byte file, offset 90 with size 10 passes and size 11 fails; offset 100 passes only with
    // size 0.
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  };
  const std::uint8_t* data = bytes_.data();
  if (!inside(0, sizeof(Elf32_Ehdr)) || !has_elf_magic(bytes_)) fail("no ELF header");
  if (data[EI_CLASS] != ELFCLASS32 || data[EI_DATA] != ELFDATA2MSB) {
    fail("not 32-bit big-endian");
  }
  // Fields are assembled from bytes at their offsets, so neither the host's byte order nor the
  // alignment of the buffer matters.
  type_ = be16(data + offsetof(Elf32_Ehdr, e_type));
  machine_ = be16(data + offsetof(Elf32_Ehdr, e_machine));
  entry_ = be32(data + offsetof(Elf32_Ehdr, e_entry));
  const std::uint32_t phoff = be32(data + offsetof(Elf32_Ehdr, e_phoff));
  const std::uint32_t shoff = be32(data + offsetof(Elf32_Ehdr, e_shoff));
  const std::uint16_t phentsize = be16(data + offsetof(Elf32_Ehdr, e_phentsize));
  const std::uint16_t phnum = be16(data + offsetof(Elf32_Ehdr, e_phnum));
  const std::uint16_t shentsize = be16(data + offsetof(Elf32_Ehdr, e_shentsize));
  const std::uint16_t shnum = be16(data + offsetof(Elf32_Ehdr, e_shnum));
  const std::uint16_t shstrndx = be16(data + offsetof(Elf32_Ehdr, e_shstrndx));

  if (phnum > 0) {
    // Entries may be larger than the structure, since the loop steps by the file's own entry size;
    // smaller ones would make the field reads run past the entry. The product is widened because
    // two 16-bit values multiplied as int can overflow.
    if (phentsize < sizeof(Elf32_Phdr) || !inside(phoff, std::uint64_t{phnum} * phentsize)) {
      fail("program headers outside the file");
    }
    for (unsigned i = 0; i < phnum; ++i) {
      const std::uint8_t* p = data + phoff + i * phentsize;
      const ElfSegment segment{
          be32(p + offsetof(Elf32_Phdr, p_type)), be32(p + offsetof(Elf32_Phdr, p_offset)),
          be32(p + offsetof(Elf32_Phdr, p_vaddr)), be32(p + offsetof(Elf32_Phdr, p_filesz)),
          be32(p + offsetof(Elf32_Phdr, p_memsz))};
      // Only the bytes in the file are bounded; the size in memory is kept as read and may be
      // larger.
      if (!inside(segment.offset, segment.file_size)) {
        fail("segment " + std::to_string(i) + " lies outside the file");
      }
      segments_.push_back(segment);
    }
  }

  // Without sections there are no names or symbols either, so both lookups will find nothing.
  if (shnum == 0) return;
  if (shentsize < sizeof(Elf32_Shdr) || !inside(shoff, std::uint64_t{shnum} * shentsize)) {
    fail("section headers outside the file");
  }
  std::vector<std::uint32_t> name_offsets;
  for (unsigned i = 0; i < shnum; ++i) {
    const std::uint8_t* p = data + shoff + i * shentsize;
    ElfSection section;
    section.type = be32(p + offsetof(Elf32_Shdr, sh_type));
    section.flags = be32(p + offsetof(Elf32_Shdr, sh_flags));
    section.address = be32(p + offsetof(Elf32_Shdr, sh_addr));
    section.offset = be32(p + offsetof(Elf32_Shdr, sh_offset));
    section.size = be32(p + offsetof(Elf32_Shdr, sh_size));
    section.link = be32(p + offsetof(Elf32_Shdr, sh_link));
    section.entry_size = be32(p + offsetof(Elf32_Shdr, sh_entsize));
    // A NOBITS section occupies no file bytes, so its offset and size may point anywhere and must
    // not be used to read.
    if (section.type != SHT_NOBITS && !inside(section.offset, section.size)) {
      fail("section " + std::to_string(i) + " lies outside the file");
    }
    // Names wait until all sections are read, because the table holding them can come at any
    // index. Both vectors grow together, so index i means the same section in each.
    name_offsets.push_back(be32(p + offsetof(Elf32_Shdr, sh_name)));
    sections_.push_back(section);
  }

  // Names from a string table, bounded by the table's end. A table without file bytes (whose
  // offset was never checked) holds no names.
  const auto string_at = [&](const ElfSection& table, std::uint32_t offset) {
    std::string name;
    if (table.type == SHT_NOBITS) return name;
    // An offset at or past the table's end gives an empty name, and a name lacking its NUL stops
    // at the end.
    for (std::uint32_t i = offset; i < table.size && data[table.offset + i] != 0; ++i) {
      name += static_cast<char>(data[table.offset + i]);
    }
    return name;
  };
  if (shstrndx >= sections_.size()) fail("no section-name table");
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    sections_[i].name = string_at(sections_[shstrndx], name_offsets[i]);
  }

  for (const auto& table : sections_) {
    if (table.type != SHT_SYMTAB) continue;
    // The entry size test also keeps the loop below moving: with a size of 0 it would never end.
    // The link is tested before it is used as an index.
    if (table.entry_size < sizeof(Elf32_Sym) || table.link >= sections_.size()) {
      fail("malformed symbol table");
    }
    const ElfSection& strings = sections_[table.link];
    // The 64-bit counter cannot wrap near the 32-bit limit. A partial last entry is ignored: a
    // 40-byte table of 16-byte entries yields those at 0 and 16, as 32 + 16 exceeds 40.
    for (std::uint64_t at = 0; at + table.entry_size <= table.size; at += table.entry_size) {
      const std::uint8_t* p = data + table.offset + at;
      // Type and binding are not looked at, so local, undefined and unnamed symbols go in like the
      // others.
      symbols_.emplace(string_at(strings, be32(p + offsetof(Elf32_Sym, st_name))),
                       be32(p + offsetof(Elf32_Sym, st_value)));
    }
    // Only the first symbol table is read.
    break;
  }
}

Elf32File Elf32File::read(const std::string& path) {
  return Elf32File(read_file(path, largest_elf_file), path);
}

// The first section of that name wins; null means there is none.
const ElfSection* Elf32File::find_section(const std::string& name) const {
  for (const auto& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

std::optional<std::uint32_t> Elf32File::symbol_value(const std::string& name) const {
  const auto symbol = symbols_.find(name);
  // An absent symbol stays distinct from one whose value is 0.
  if (symbol == symbols_.end()) return std::nullopt;
  return symbol->second;
}

// The section must come from this object, whose constructor checked its range. NOBITS gives an
// empty span because its range was never checked.
std::span<const std::uint8_t> Elf32File::section_bytes(const ElfSection& section) const {
  if (section.type == SHT_NOBITS) return {};
  return std::span<const std::uint8_t>(bytes_).subspan(section.offset, section.size);
}

// Covers the file bytes only; any memory beyond them is left to the caller.
std::span<const std::uint8_t> Elf32File::segment_bytes(const ElfSegment& segment) const {
  return std::span<const std::uint8_t>(bytes_).subspan(segment.offset, segment.file_size);
}

}  // namespace dravlin::image
