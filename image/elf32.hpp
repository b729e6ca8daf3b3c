// A reader for 32-bit big-endian ELF files, shared by the image build (the linked loader) and the
// board (images to load, the linked loader's symbols).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravlin::image {

struct ElfSection {
  std::string name;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::uint32_t address = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t link = 0;
  std::uint32_t entry_size = 0;
};

struct ElfSegment {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t file_size = 0;
  std::uint32_t memory_size = 0;
};

// No file that this reader is meant for comes near this size.
inline constexpr std::size_t largest_elf_file = std::size_t{256} << 20;

// True when `bytes` start with the ELF magic, whatever follows: the test for "this is meant to be
// an ELF file" before parsing it.
bool has_elf_magic(std::span<const std::uint8_t> bytes);

// A parsed ELF32 big-endian file. Every offset and size in it has been checked against the
// file's length, so section_bytes and segment_bytes never read outside the file.
class Elf32File {
 public:
  // Parses `bytes`; `what` names the file in error messages. Throws ImageError when the file is
  // not a well-formed 32-bit big-endian ELF file.
  Elf32File(std::vector<std::uint8_t> bytes, const std::string& what);

  // Reads and parses a file; throws a std::runtime_error when it cannot be read or parsed.
  static Elf32File read(const std::string& path);

  std::uint16_t type() const { return type_; }
  std::uint16_t machine() const { return machine_; }
  std::uint32_t entry() const { return entry_; }
  const std::vector<ElfSegment>& segments() const { return segments_; }
  const std::vector<ElfSection>& sections() const { return sections_; }

  // The first section of that name, if any.
  const ElfSection* find_section(const std::string& name) const;
  // The value of the first symbol of that name, if any.
  std::optional<std::uint32_t> symbol_value(const std::string& name) const;
  // The file bytes of a section (empty for SHT_NOBITS).
  std::span<const std::uint8_t> section_bytes(const ElfSection& section) const;
  // The file bytes of a segment (its first file_size bytes in memory).
  std::span<const std::uint8_t> segment_bytes(const ElfSegment& segment) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint16_t type_ = 0;
  std::uint16_t machine_ = 0;
  std::uint32_t entry_ = 0;
  std::vector<ElfSegment> segments_;
  std::vector<ElfSection> sections_;
  std::map<std::string, std::uint32_t> symbols_;
};

}  // namespace dravlin::image
