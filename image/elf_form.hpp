// The ELF form of the image: the raw image as one loadable section at the kernel load address.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dravlin::image {

// Names of the three symbols that mark the raw image in the ELF form. They are the names
// binutils gives a binary file called loader.bin, which is what the section holds.
inline constexpr const char* image_size_symbol = "_binary_loader_bin_size";
inline constexpr const char* image_start_symbol = "_binary_loader_bin_start";
inline constexpr const char* image_end_symbol = "_binary_loader_bin_end";

// File offset of the `.text` section, the image's first byte: one page into the file.
inline constexpr std::uint32_t elf_form_text_offset = 0x1000;

// Wraps `raw` (the image from its first byte to its end) into the ELF form: ELF header, one
// PT_LOAD program header (R+X, `load_address`, page-aligned) at 0x34, zeros up to 0x1000, `.text`
// holding `raw`, then `.symtab` (null, the `.text` section symbol, `startup`, the image's size,
// start and end), `.strtab` and `.shstrtab`, and the five section headers at the next multiple
// of 4. Deterministic: the same image always gives the same bytes.
std::vector<std::uint8_t> make_elf_form(std::span<const std::uint8_t> raw,
                                        std::uint32_t load_address);

}  // namespace dravlin::image
