// The ELF form checked field by field at its byte offsets, independently of the writer's
// structures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/elf_form.hpp"
#include "image/tests/test_support.hpp"

namespace dravlin::image::testing {

// Stops at the end of the file as well as at a zero byte, so a wrong offset gives a short or empty
// name and not a read out of bounds.
inline std::string c_string_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::string text;
  while (offset < bytes.size() && bytes[offset] != 0) text += static_cast<char>(bytes[offset++]);
  return text;
}

// One section header as it must stand: name, type, flags, address, offset, size, link, info,
// alignment, entry size.
struct ExpectedSection {
  const char* name;
  std::uint32_t type, flags, address, offset, size, link, info, alignment, entry_size;
};

// One symbol as it must stand: name, value, size, info (binding << 4 | type), other, section.
struct ExpectedSymbol {
  std::string name;
  std::uint32_t value, size;
  std::uint8_t info, other;
  std::uint16_t section;
};

// Checks that `file` is the ELF form of `raw`; returns the offset of the section headers.
inline std::size_t expect_elf_form(const std::vector<std::uint8_t>& file,
                                   const std::vector<std::uint8_t>& raw) {
  const auto size = static_cast<std::uint32_t>(raw.size());
  // In order: the magic, 32-bit class, big-endian data, version 1 and the System V ABI, then
  // zeros.
  const std::vector<std::uint8_t> ident = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(ident.begin(), ident.end(), file.begin())) << "e_ident";
  EXPECT_EQ(be16_at(file, 16), 2) << "e_type: executable";
  EXPECT_EQ(be16_at(file, 18), 8) << "e_machine: MIPS";
  EXPECT_EQ(be32_at(file, 20), 1u) << "e_version";
  EXPECT_EQ(be32_at(file, 24), 0x80060000u) << "e_entry";
  EXPECT_EQ(be32_at(file, 28), 0x34u) << "e_phoff";
  // Read from the file, since it depends on the string tables' sizes; the checks below tie it to a
  // 4-byte boundary, the end of the file and the end of .shstrtab.
  const std::uint32_t shoff = be32_at(file, 32);
  EXPECT_EQ(be32_at(file, 36), 0u) << "e_flags";
  EXPECT_EQ(be16_at(file, 40), 52) << "e_ehsize";
  EXPECT_EQ(be16_at(file, 42), 32) << "e_phentsize";
  EXPECT_EQ(be16_at(file, 44), 1) << "e_phnum";
  EXPECT_EQ(be16_at(file, 46), 40) << "e_shentsize";
  EXPECT_EQ(be16_at(file, 48), 5) << "e_shnum";
  EXPECT_EQ(be16_at(file, 50), 4) << "e_shstrndx";

  // One loadable segment: file offset 0x1000, both addresses, equal file and memory sizes (so
  // nothing is zero-filled on loading), read and execute flags, and the alignment.
  const std::uint32_t phdr[] = {1, 0x1000, 0x80060000, 0x80060000, size, size, 5, 0x1000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(be32_at(file, 0x34 + 4 * i), phdr[i]) << "phdr word " << i;
  // The single 32-byte program header at 0x34 ends at 0x54.
  EXPECT_TRUE(std::all_of(file.begin() + 0x54, file.begin() + 0x1000, [](auto b) {
    return b == 0;
  })) << "zeros up to 0x1000";
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), file.begin() + 0x1000)) << ".text is the image";

  // Rounds the end of .text up to 4: for 13 bytes, 0x100d becomes 0x1010 after three bytes of
  // padding; for 16 bytes, 0x1010 stays.
  const std::uint32_t symtab = (0x1000 + size + 3) / 4 * 4;
  EXPECT_EQ(shoff % 4, 0u);
  EXPECT_EQ(shoff + 5 * 40, file.size()) << "section headers at the end";

  // .strtab follows the 6 symbols; .shstrtab follows .strtab; both are read from the headers.
  const std::uint32_t strtab = symtab + 6 * 16;
  const std::uint32_t strtab_size = be32_at(file, shoff + 3 * 40 + 20);
  const std::uint32_t shstrtab = strtab + strtab_size;
  const std::uint32_t shstrtab_size = be32_at(file, shoff + 4 * 40 + 20);
  EXPECT_EQ(shoff, (shstrtab + shstrtab_size + 3) / 4 * 4);
  // The link of .symtab, 3, is the index of .strtab, and its info, 2, is the index of the first
  // global symbol, so the two local ones must come first.
  const ExpectedSection sections[] = {
      {"", 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {".text", 1, 6, 0x80060000, 0x1000, size, 0, 0, 1, 0},
      {".symtab", 2, 0, 0, symtab, 6 * 16, 3, 2, 4, 16},
      {".strtab", 3, 0, 0, strtab, strtab_size, 0, 0, 1, 0},
      {".shstrtab", 3, 0, 0, shstrtab, shstrtab_size, 0, 0, 1, 0},
  };
  for (int i = 0; i < 5; ++i) {
    const std::size_t at = shoff + 40 * i;
    const auto& want = sections[i];
    SCOPED_TRACE(std::string("section ") + std::to_string(i) + " " + want.name);
    EXPECT_EQ(c_string_at(file, shstrtab + be32_at(file, at)), want.name);
    // The nine words after the name. The name is checked apart, as the header holds only its
    // offset in .shstrtab.
    const std::uint32_t fields[] = {want.type,   want.flags,     want.address,
                                    want.offset, want.size,      want.link,
                                    want.info,   want.alignment, want.entry_size};
    for (int f = 0; f < 9; ++f)
      EXPECT_EQ(be32_at(file, at + 4 + 4 * f), fields[f]) << "field " << f;
  }
  // A string table begins with a zero byte, so that name offset 0 reads as the empty name.
  EXPECT_EQ(file.at(strtab), 0);
  EXPECT_EQ(file.at(strtab + strtab_size - 1), 0);
  EXPECT_EQ(file.at(shstrtab), 0);

  // The image's size is the value of an absolute symbol, not a symbol's size field, and the end
  // symbol lies one past the last byte.
  const ExpectedSymbol symbols[] = {
      {"", 0, 0, 0x00, 0, 0},
      {"", 0x80060000, 0, 0x03, 0, 1},  // local section symbol of .text
      {"startup", 0x80060000, 0, 0x10, 0, 1},
      {image_size_symbol, size, 0, 0x10, 0, 0xfff1},  // SHN_ABS
      {image_start_symbol, 0x80060000, 0, 0x10, 0, 1},
      {image_end_symbol, 0x80060000 + size, 0, 0x10, 0, 1},
  };
  for (int i = 0; i < 6; ++i) {
    const std::size_t at = symtab + 16 * i;
    const auto& want = symbols[i];
    SCOPED_TRACE("symbol " + std::to_string(i) + " " + want.name);
    EXPECT_EQ(c_string_at(file, strtab + be32_at(file, at)), want.name);
    EXPECT_EQ(be32_at(file, at + 4), want.value);
    EXPECT_EQ(be32_at(file, at + 8), want.size);
    EXPECT_EQ(file.at(at + 12), want.info);
    EXPECT_EQ(file.at(at + 13), want.other);
    EXPECT_EQ(be16_at(file, at + 14), want.section);
  }
  return shoff;
}

}  // namespace dravlin::image::testing
