/*
 * Builds a big-endian MIPS ELF executable in memory around a raw image. The string tables are
 * filled first, because symbols and section headers refer to names by their offsets. make_elf_form
 * then appends the parts in file order, taking each offset from the vector's current size, and
 * writes the ELF and program headers last, into zeros kept for them at the front. The record
 * helpers take host-order values and store them big-endian, so that finished records can be copied
 * into the file byte for byte.
 */
#include "image/elf_form.hpp"

#include <elf.h>
#include <endian.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace dravlin::image {

namespace {

// A string table under construction: the offset of every name added.
class StringTable {
 public:
  // The leading NUL makes offset 0 the empty name, which the section symbol and the null entries
  // use.
  StringTable() : bytes_(1, '\0') {}
  std::uint32_t add(const std::string& name) {
    // The offset is the size before the name goes in: ".text" gets 1, and ".symtab" gets 7, after
    // five characters and a NUL.
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_ += name;
    bytes_ += '\0';
    return offset;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Copies the record's memory as it is, so every multi-byte field must already be big-endian.
template <class T>
void append(std::vector<std::uint8_t>& file, const T& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  file.insert(file.end(), p, p + sizeof record);
}

// Overload resolution prefers this to the template, which would copy the string object itself
// instead of its characters.
void append(std::vector<std::uint8_t>& file, const std::string& bytes) {
  file.insert(file.end(), bytes.begin(), bytes.end());
}

// Rounds the size up with zeros: 0x1005 bytes become 0x1008 for an alignment of 4, and an aligned
// size stays as it is.
void pad_to(std::vector<std::uint8_t>& file, std::size_t alignment) {
  file.resize((file.size() + alignment - 1) / alignment * alignment, 0);
}

Elf32_Sym symbol(std::uint32_t name, std::uint32_t value, unsigned char binding, unsigned char type,
                 std::uint16_t section) {
  Elf32_Sym entry{};
  entry.st_name = htobe32(name);
  entry.st_value = htobe32(value);
  entry.st_size = 0;
  // A single byte needs no swap: the binding goes in the high four bits and the type in the low
  // four, so a global symbol without a type gives 0x10.
  entry.st_info = ELF32_ST_INFO(binding, type);
  entry.st_other = STV_DEFAULT;
  entry.st_shndx = htobe16(section);
  return entry;
}

Elf32_Shdr section_header(std::uint32_t name, std::uint32_t type, std::uint32_t flags,
                          std::uint32_t address, std::size_t offset, std::size_t size,
                          std::uint32_t link, std::uint32_t info, std::uint32_t alignment,
                          std::uint32_t entry_size) {
  Elf32_Shdr header{};
  header.sh_name = htobe32(name);
  header.sh_type = htobe32(type);
  header.sh_flags = htobe32(flags);
  header.sh_addr = htobe32(address);
  header.sh_offset = htobe32(static_cast<std::uint32_t>(offset));
  header.sh_size = htobe32(static_cast<std::uint32_t>(size));
  header.sh_link = htobe32(link);
  header.sh_info = htobe32(info);
  header.sh_addralign = htobe32(alignment);
  header.sh_entsize = htobe32(entry_size);
  return header;
}

// Section indices, in the order of the section headers.
enum : std::uint16_t {
  // These values go into the file as st_shndx, sh_link and e_shstrndx, so the section_headers
  // array must keep the same order.
  null_index,
  text_index,
  symtab_index,
  strtab_index,
  shstrtab_index,
  section_count
};

}  // namespace

std::vector<std::uint8_t> make_elf_form(std::span<const std::uint8_t> raw,
                                        std::uint32_t load_address) {
  const auto image_size = static_cast<std::uint32_t>(raw.size());

  StringTable section_names;
  const std::uint32_t text_name = section_names.add(".text");
  const std::uint32_t symtab_name = section_names.add(".symtab");
  const std::uint32_t strtab_name = section_names.add(".strtab");
  const std::uint32_t shstrtab_name = section_names.add(".shstrtab");

  StringTable names;
  // The initialisers run from left to right, so the names get their offsets in this order:
  // "startup" at 1, the size symbol at 9. The size is a plain number and not an address, hence
  // SHN_ABS.
  const Elf32_Sym symbols[] = {
      Elf32_Sym{},
      symbol(0, load_address, STB_LOCAL, STT_SECTION, text_index),
      symbol(names.add("startup"), load_address, STB_GLOBAL, STT_NOTYPE, text_index),
      symbol(names.add(image_size_symbol), image_size, STB_GLOBAL, STT_NOTYPE, SHN_ABS),
      symbol(names.add(image_start_symbol), load_address, STB_GLOBAL, STT_NOTYPE, text_index),
      symbol(names.add(image_end_symbol), load_address + image_size, STB_GLOBAL, STT_NOTYPE,
             text_index),
  };
  // ELF wants local symbols before all others, and sh_info of the symbol table to be the index of
  // the first non-local one. The null entry and the section symbol are 0 and 1; another local must
  // go before "startup" and raise this to 3.
  constexpr std::uint32_t first_global = 2;

  // The zeros in front leave room for the ELF header (52 bytes) and the program header (32), which
  // are filled in once the section headers' offset is known.
  std::vector<std::uint8_t> file(elf_form_text_offset + raw.size(), 0);
  std::copy(raw.begin(), raw.end(), file.begin() + elf_form_text_offset);
  pad_to(file, 4);
  const std::size_t symtab_offset = file.size();
  for (const auto& entry : symbols) append(file, entry);
  const std::size_t strtab_offset = file.size();
  append(file, names.bytes());
  const std::size_t shstrtab_offset = file.size();
  append(file, section_names.bytes());
  // The string tables can end at any byte, and the section headers consist of 4-byte fields.
  pad_to(file, 4);
  const std::size_t section_headers_offset = file.size();

  const Elf32_Shdr section_headers[section_count] = {
      Elf32_Shdr{},
      section_header(text_name, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, load_address,
                     elf_form_text_offset, raw.size(), 0, 0, 1, 0),
      section_header(symtab_name, SHT_SYMTAB, 0, 0, symtab_offset, sizeof symbols, strtab_index,
                     first_global, 4, sizeof(Elf32_Sym)),
      section_header(strtab_name, SHT_STRTAB, 0, 0, strtab_offset, names.bytes().size(), 0, 0, 1,
                     0),
      section_header(shstrtab_name, SHT_STRTAB, 0, 0, shstrtab_offset, section_names.bytes().size(),
                     0, 0, 1, 0),
  };
  for (const auto& header : section_headers) append(file, header);

  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_ident[EI_OSABI] = ELFOSABI_SYSV;
  header.e_type = htobe16(ET_EXEC);
  header.e_machine = htobe16(EM_MIPS);
  header.e_version = htobe32(EV_CURRENT);
  header.e_entry = htobe32(load_address);
  header.e_phoff = htobe32(sizeof(Elf32_Ehdr));
  header.e_shoff = htobe32(static_cast<std::uint32_t>(section_headers_offset));
  header.e_flags = 0;
  header.e_ehsize = htobe16(sizeof(Elf32_Ehdr));
  header.e_phentsize = htobe16(sizeof(Elf32_Phdr));
  header.e_phnum = htobe16(1);
  header.e_shentsize = htobe16(sizeof(Elf32_Shdr));
  header.e_shnum = htobe16(section_count);
  header.e_shstrndx = htobe16(shstrtab_index);
  std::memcpy(file.data(), &header, sizeof header);

  Elf32_Phdr segment{};
  segment.p_type = htobe32(PT_LOAD);
  segment.p_offset = htobe32(elf_form_text_offset);
  segment.p_vaddr = htobe32(load_address);
  segment.p_paddr = htobe32(load_address);
  segment.p_filesz = htobe32(image_size);
  segment.p_memsz = htobe32(image_size);
  segment.p_flags = htobe32(PF_R | PF_X);
  // ELF requires p_offset and p_vaddr to agree modulo p_align. The offset is exactly one page, so
  // load_address has to be a multiple of 0x1000.
  segment.p_align = htobe32(elf_form_text_offset);
  std::memcpy(file.data() + sizeof header, &segment, sizeof segment);
  return file;
}

}  // namespace dravlin::image
