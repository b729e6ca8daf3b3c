// The ELF form's layout for images of several sizes.
#include <gtest/gtest.h>

#include "image/elf_form.hpp"
#include "image/tests/elf_form_checks.hpp"

namespace dravlin::image {
namespace {

using testing::expect_elf_form;
using testing::test_kernel;

// As large as the image of a 15.9 MB kernel with its root filesystem: .symtab directly after .text
// at 0x4cd188 and a file of 5,034,788 bytes.
TEST(ElfForm, AnImageOfFiveMegabytes) {
  const auto raw = test_kernel(0x4cc188);
  const auto file = make_elf_form(raw, 0x80060000);
  expect_elf_form(file, raw);
  EXPECT_EQ(testing::be32_at(file, 0x34 + 16), 0x4cc188u);
  EXPECT_EQ(testing::be32_at(file, 32), file.size() - 200);
  EXPECT_EQ(file.size(), 5'034'788u);
  const std::size_t symtab_header = file.size() - 200 + 2 * 40;
  EXPECT_EQ(testing::be32_at(file, symtab_header + 16), 0x4cd188u);
}

// Sizes that are not a multiple of 4 put padding before .symtab.
TEST(ElfForm, ImageSizesOffFourByteBoundaries) {
  for (std::size_t size : {13u, 14u, 15u, 16u, 4097u}) {
    SCOPED_TRACE(size);
    const auto raw = test_kernel(size, static_cast<std::uint32_t>(size));
    expect_elf_form(make_elf_form(raw, 0x80060000), raw);
  }
}

}  // namespace
}  // namespace dravlin::image
