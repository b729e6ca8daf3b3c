#include "image/elf32.hpp"

#include <elf.h>

#include <fstream>
#include <iterator>

#include "image/image_error.hpp"

namespace dravlin::image {

namespace {

// Big-endian fields of a byte range that is known to be inside the file.
std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool has_elf_magic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= SELFMAG && bytes[EI_MAG0] == ELFMAG0 && bytes[EI_MAG1] == ELFMAG1 &&
         bytes[EI_MAG2] == ELFMAG2 && bytes[EI_MAG3] == ELFMAG3;
}

Elf32File::Elf32File(std::vector<std::uint8_t> bytes, std::string what)
    : bytes_(std::move(bytes)), what_(std::move(what)) {
  const auto fail = [this](const std::string& problem) {
    throw ImageError(what_ + " is not a usable ELF file: " + problem);
  };
  const auto inside = [this](std::uint64_t offset, std::uint64_t size) {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  };
  const std::uint8_t* data = bytes_.data();
  if (!inside(0, sizeof(Elf32_Ehdr)) || !has_elf_magic(bytes_)) fail("no ELF header");
  if (data[EI_CLASS] != ELFCLASS32 || data[EI_DATA] != ELFDATA2MSB) {
    fail("not 32-bit big-endian");
  }
  type_ = be16(data + offsetof(Elf32_Ehdr, e_type));
  machine_ = be16(data + offsetof(Elf32_Ehdr, e_machine));
  entry_ = be32(data + offsetof(Elf32_Ehdr, e_entry));
  flags_ = be32(data + offsetof(Elf32_Ehdr, e_flags));
  program_header_offset_ = be32(data + offsetof(Elf32_Ehdr, e_phoff));
  section_header_offset_ = be32(data + offsetof(Elf32_Ehdr, e_shoff));
  const std::uint16_t phentsize = be16(data + offsetof(Elf32_Ehdr, e_phentsize));
  const std::uint16_t phnum = be16(data + offsetof(Elf32_Ehdr, e_phnum));
  const std::uint16_t shentsize = be16(data + offsetof(Elf32_Ehdr, e_shentsize));
  const std::uint16_t shnum = be16(data + offsetof(Elf32_Ehdr, e_shnum));
  section_name_index_ = be16(data + offsetof(Elf32_Ehdr, e_shstrndx));

  if (phnum > 0) {
    if (phentsize < sizeof(Elf32_Phdr) ||
        !inside(program_header_offset_, std::uint64_t{phnum} * phentsize)) {
      fail("program headers outside the file");
    }
    for (unsigned i = 0; i < phnum; ++i) {
      const std::uint8_t* p = data + program_header_offset_ + i * phentsize;
      const ElfSegment segment{
          be32(p + offsetof(Elf32_Phdr, p_type)),   be32(p + offsetof(Elf32_Phdr, p_offset)),
          be32(p + offsetof(Elf32_Phdr, p_vaddr)),  be32(p + offsetof(Elf32_Phdr, p_paddr)),
          be32(p + offsetof(Elf32_Phdr, p_filesz)), be32(p + offsetof(Elf32_Phdr, p_memsz)),
          be32(p + offsetof(Elf32_Phdr, p_flags)),  be32(p + offsetof(Elf32_Phdr, p_align))};
      if (!inside(segment.offset, segment.file_size)) {
        fail("segment " + std::to_string(i) + " lies outside the file");
      }
      segments_.push_back(segment);
    }
  }

  if (shnum == 0) return;
  if (shentsize < sizeof(Elf32_Shdr) ||
      !inside(section_header_offset_, std::uint64_t{shnum} * shentsize)) {
    fail("section headers outside the file");
  }
  std::vector<std::uint32_t> name_offsets;
  for (unsigned i = 0; i < shnum; ++i) {
    const std::uint8_t* p = data + section_header_offset_ + i * shentsize;
    ElfSection section;
    section.type = be32(p + offsetof(Elf32_Shdr, sh_type));
    section.flags = be32(p + offsetof(Elf32_Shdr, sh_flags));
    section.address = be32(p + offsetof(Elf32_Shdr, sh_addr));
    section.offset = be32(p + offsetof(Elf32_Shdr, sh_offset));
    section.size = be32(p + offsetof(Elf32_Shdr, sh_size));
    section.link = be32(p + offsetof(Elf32_Shdr, sh_link));
    section.info = be32(p + offsetof(Elf32_Shdr, sh_info));
    section.alignment = be32(p + offsetof(Elf32_Shdr, sh_addralign));
    section.entry_size = be32(p + offsetof(Elf32_Shdr, sh_entsize));
    if (section.type != SHT_NOBITS && !inside(section.offset, section.size)) {
      fail("section " + std::to_string(i) + " lies outside the file");
    }
    name_offsets.push_back(be32(p + offsetof(Elf32_Shdr, sh_name)));
    sections_.push_back(section);
  }

  // Names from a string table, bounded by the table's end. A table without file bytes (whose
  // offset was never checked) holds no names.
  const auto string_at = [&](const ElfSection& table, std::uint32_t offset) {
    std::string name;
    if (table.type == SHT_NOBITS) return name;
    for (std::uint32_t i = offset; i < table.size && data[table.offset + i] != 0; ++i) {
      name += static_cast<char>(data[table.offset + i]);
    }
    return name;
  };
  if (section_name_index_ >= sections_.size()) fail("no section-name table");
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    sections_[i].name = string_at(sections_[section_name_index_], name_offsets[i]);
  }

  for (const auto& table : sections_) {
    if (table.type != SHT_SYMTAB) continue;
    if (table.entry_size < sizeof(Elf32_Sym) || table.link >= sections_.size()) {
      fail("malformed symbol table");
    }
    const ElfSection& strings = sections_[table.link];
    for (std::uint32_t at = 0; at + table.entry_size <= table.size; at += table.entry_size) {
      const std::uint8_t* p = data + table.offset + at;
      symbols_.push_back({string_at(strings, be32(p + offsetof(Elf32_Sym, st_name))),
                          be32(p + offsetof(Elf32_Sym, st_value)),
                          be32(p + offsetof(Elf32_Sym, st_size)), p[offsetof(Elf32_Sym, st_info)],
                          p[offsetof(Elf32_Sym, st_other)],
                          be16(p + offsetof(Elf32_Sym, st_shndx))});
    }
    break;
  }
}

Elf32File Elf32File::read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ImageError("cannot open " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  return Elf32File(std::move(bytes), path);
}

const ElfSection* Elf32File::find_section(const std::string& name) const {
  for (const auto& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

std::optional<std::uint32_t> Elf32File::symbol_value(const std::string& name) const {
  for (const auto& symbol : symbols_) {
    if (symbol.name == name) return symbol.value;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> Elf32File::section_bytes(const ElfSection& section) const {
  if (section.type == SHT_NOBITS) return {};
  return std::span<const std::uint8_t>(bytes_).subspan(section.offset, section.size);
}

std::span<const std::uint8_t> Elf32File::segment_bytes(const ElfSegment& segment) const {
  return std::span<const std::uint8_t>(bytes_).subspan(segment.offset, segment.file_size);
}

}  // namespace dravlin::image
