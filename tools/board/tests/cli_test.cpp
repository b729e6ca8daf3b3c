// dravlin-board as a program: its exit statuses, its messages and its JSON.
#include <elf.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "image/tests/shell.hpp"
#include "tools/board/report.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace dravlin::board {
namespace {

using nlohmann::json;

// Google Test builds the fixture anew for each test, so each one works on its own copies of the
// test programs and can write damaged images and dumps beside them. That directory is also the
// working directory of the program, which is why the cases name images without a path.
class BoardProgram : public ::testing::Test {
 protected:
  BoardProgram() { std::filesystem::copy(BOARD_PROGRAMS, dir.path()); }

  // Runs the board among the test programs; `arguments` is shell text.
  image::testing::ShellResult run(const std::string& arguments) {
    // Only the program's path is quoted, as the shell's first parameter. `arguments` stays open to
    // word splitting and redirection, which the case with >/dev/full needs.
    return image::testing::run_shell("\"$1\" " + arguments, {DRAVLIN_BOARD}, dir.path());
  }

  TempDir dir;
};

TEST_F(BoardProgram, ExitStatusAndMessageTellWhatHappened) {
  // The first segment's p_memsz becomes 0xffffffff, which the message must give as 4294967295
  // bytes. All four bytes are equal, so the write needs no byte order.
  Bytes huge = read_file(dir / "mini_loader_form.elf");
  const std::size_t phoff = be32(&huge[offsetof(Elf32_Ehdr, e_phoff)]);
  std::fill_n(&huge[phoff + offsetof(Elf32_Phdr, p_memsz)], 4, 0xff);
  write_file(dir / "huge.elf", huge);
  // The same loader filled up with 0xff bytes to 64 KiB. The cases expect --trace and
  // --dump-kernel alone to ask for --symbols here, while --console works without it.
  Bytes padded = read_file(dir / "mini_loader.bin");
  padded.resize(0x10000, 0xff);
  write_file(dir / "padded.bin", padded);

  // `words` may occur anywhere in the output. Status 2 is for an image that halts with no
  // hand-off; a kernel that halts after one under --continue still gives 0, but its faults and
  // violations give 4 and 3. The budget 010 must be read as decimal 10, not as octal 8.
  const struct {
    const char* arguments;
    int status;
    const char* words;
  } cases[] = {
      {"--help", 0, "--thre-busy"},
      {"--console mini_loader.bin", 0, "ok\n-- handed-off: 8 bytes decoded, "},
      {"halt.bin", 2, "outcome: halted"},
      {"halt.bin --console", 2, "-- halted: 0 instructions. Halted in the loop at 0x80060000"},
      {"uart_nowait.bin", 3, "violations (3)"},
      {"fault_syscall.bin", 4, "a system call"},
      {"budget.bin --budget 010", 5, "The budget of 10 instructions"},

      {"mini_loader.bin --continue --console", 0, "then the kernel halted"},
      {"mini_loader_kernel_fault.bin --continue --console", 4, "a system call"},
      {"mini_loader_kernel_uart.bin --continue --console", 3, "After the hand-off"},
      {"mini_loader.bin --json >/dev/full", 1, "cannot write to standard output"},
      {"mini_loader.bin --dump-kernel /dev/full", 1, "cannot write /dev/full"},

      {"halt.bin --no-such-option", 1, "--no-such-option"},
      {"halt.bin --value stack=1", 1, "--value 'stack=1'"},
      {"--value image_end=0x81800010 --value stack_top=0x81900000 halt.bin --json", 2,
       "0x81900000"},
      {"no-such-image.bin", 1, "No such file"},
      {".", 1, "Is a directory"},
      {"/dev/zero", 1, "too large to be an image"},
      {"huge.elf", 1, "4294967295 bytes at 0x80060000) does not fit"},
      {"halt.bin --load-address 0x1000", 1, "not a word-aligned KSEG0 or KSEG1 address"},
      {"mini_loader_form.elf --load-address 0x80060000", 1, "is for a raw image"},
      {"mini_loader.bin --trace --symbols mini_loader_bad_read.elf", 1, "of another build"},
      {"mini_loader.bin --symbols mini_loader_form.elf", 1, "is not a linked loader"},

      {"padded.bin --trace", 1, "with --symbols"},
      {"padded.bin --dump-kernel kernel", 1, "with --symbols"},
      {"padded.bin --console", 0, "-- handed-off: 921 instructions to the hand-off"},
      {"padded.bin --trace --symbols mini_loader.elf", 0, "violations: none"},
      {"mini_loader_bad_read.bin --trace", 3, "load at 0x80010000"},  // wrong whatever the padding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.output.find(c.words), std::string::npos) << result.output;
  }
}

TEST_F(BoardProgram, DumpsTheKernel) {
  ASSERT_EQ(run("mini_loader.bin --load-address 0x80800000 --dump-kernel kernel").status, 0);
  EXPECT_EQ(read_file(dir / "kernel"), (Bytes{0x10, 0x00, 0xff, 0xff, 0, 0, 0, 0}));
}

TEST_F(BoardProgram, JsonCarriesTheFields) {
  const json report = json::parse(
      run("mini_loader_form.elf --json --full-trace --continue --symbols mini_loader.elf").output);
  // The keys are JSON pointers into the report. Nothing before index 9 is folded, so the pass at
  // /trace/9 starts with the 0x15 operation at /trace_full/9. The loader's "ok" takes console
  // bytes 0 and 1, so the kernel's part starts at 2.
  const json expected = {{"/outcome", "handed-off"},
                         {"/ended", "handed-off"},
                         {"/console", "ok"},
                         {"/violations", json::array()},
                         {"/registers/t9", "0x80060000"},
                         {"/registers/config", "0x80008483"},
                         {"/memory_map/kernel_output", json::array({"0x80060000", "0x80060008"})},
                         {"/memory_map/copies", true},
                         {"/trace/3/register", "Status"},
                         {"/trace/3/value", "0x1040ff00"},
                         {"/trace/9/what", "cache-pass"},
                         {"/trace/9/first", "0x81800000"},
                         {"/trace/10/what", "sync"},
                         {"/trace_full/9/op", 0x15},
                         {"/kernel/outcome", "halted"},
                         {"/kernel/console_from", 2}};
  for (const auto& [path, value] : expected.items()) {
    EXPECT_EQ(report.at(json::json_pointer(path)), value) << path;
  }
  EXPECT_GT(report.at("instructions"), 0);
  EXPECT_EQ(report.at("trace_entries"), report.at("trace_full").size());
}

TEST(JsonReport, ConsoleBytesAreCodePoints) {
  BoardResult result;
  // The last two bytes are not valid UTF-8. The report must carry 0x80 as U+0080 and 0xe9 as
  // U+00E9, so the parsed string holds two UTF-8 bytes for each.
  result.console = "a\n\r\"\\\x80\xe9";
  EXPECT_EQ(json::parse(json_report(result, {})).at("console"), "a\n\r\"\\\u0080\u00e9");
}

}  // namespace
}  // namespace dravlin::board
