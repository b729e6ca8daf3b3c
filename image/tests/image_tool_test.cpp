// dravlin-image as a program: its refusals, the layout it links, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "image/elf32.hpp"
#include "image/image_error.hpp"
#include "image/subprocess.hpp"
#include "image/tests/elf_form_checks.hpp"
#include "image/tests/lzma_oracle.hpp"
#include "image/tests/test_support.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {
namespace {

using testing::le_at;
using testing::read_bytes;
using testing::TempDir;
using testing::test_kernel;
using testing::write_bytes;

constexpr std::uint32_t kLink = 0x81800000;
const char* const kOutputs[] = {"loader.bin", "loader.elf", "loader-linked.elf", "loader.map"};

struct ToolResult {
  bool ok = false;
  std::string output;
};

ToolResult run_image_tool(std::vector<std::string> args,
                          const std::string& archive = STANDIN_ARCHIVE) {
  args.insert(args.begin(), DRAVLIN_IMAGE_TOOL);
  for (const char* arg : {"--script", LOADER_SCRIPT, "--archives"}) args.push_back(arg);
  args.push_back(archive);
  try {
    return {true, run_tool({args, {}, {}})};
  } catch (const ImageError& error) {
    return {false, error.what()};
  }
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A stream of `length` bytes: a valid-looking header, then bytes that are not LZMA data.
std::vector<std::uint8_t> made_up_stream(std::size_t length) {
  auto stream = test_kernel(length, static_cast<std::uint32_t>(length));
  if (length >= 1) stream[0] = 0x6d;
  return stream;
}

class ImageTool : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path out = dir / "out";

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write_bytes(dir / name, bytes);
    return dir / name;
  }

  // Builds with `args` (kernel or --stream included) into `out`; fails the test on a refusal.
  void build(std::vector<std::string> args) {
    args.push_back("-o");
    args.push_back(out.string());
    const auto result = run_image_tool(args);
    ASSERT_TRUE(result.ok) << result.output;
  }

  Elf32File linked() const { return Elf32File::read((out / "loader-linked.elf").string()); }
  std::uint32_t symbol(const char* name) const {
    const auto value = linked().symbol_value(name);
    EXPECT_TRUE(value) << name;
    return value.value_or(0);
  }
  std::vector<std::uint8_t> embedded_stream() const {
    auto raw = read_bytes(out / "loader.bin");
    return {raw.begin() + (symbol("stream_start") - kLink), raw.end()};
  }
};

// --- Refusals -----------------------------------------------------------------------------

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // {kernel}, {empty}, {big}, {short}, {stream} are files
  const char* message;            // a part of what the tool must say
};

class Refusals : public ImageTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, SayWhyAndWriteNothing) {
  std::map<std::string, std::string> files = {
      {"{kernel}", write("kernel", test_kernel(4096)).string()},
      {"{empty}", write("empty", {}).string()},
      {"{short}", write("short", made_up_stream(12)).string()},
      {"{stream}", write("stream", made_up_stream(64)).string()},
      {"{big}", write("big", {}).string()},
      {"{missing}", (dir / "no-such-kernel").string()},
  };
  fs::resize_file(dir / "big", 0x017a0001);
  std::vector<std::string> args;
  for (const auto& arg : GetParam().args) args.push_back(files.contains(arg) ? files[arg] : arg);
  args.push_back("-o");
  args.push_back(out.string());

  const auto result = run_image_tool(args);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("runtime error"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusals,
    ::testing::Values(
        Refusal{"empty kernel", {"{empty}"}, "is empty"},
        Refusal{"kernel above 0x017a0000 bytes", {"{big}"}, "larger than 24772608 bytes"},
        Refusal{"missing kernel", {"{missing}"}, "cannot open the kernel"},
        Refusal{"stream of 12 bytes", {"--stream", "{short}"}, "shorter than the 13-byte"},
        Refusal{"empty stream", {"--stream", "{empty}"}, "is 0 bytes long"},
        Refusal{"lc 9", {"{kernel}", "--lc", "9"}, "--lc '9' is not valid"},
        Refusal{"lp 5", {"{kernel}", "--lp", "5"}, "--lp '5' is not valid"},
        Refusal{"pb 5", {"{kernel}", "--pb", "5"}, "--pb '5' is not valid"},
        Refusal{"negative", {"{kernel}", "--lc", "-1"}, "--lc '-1' is not valid"},
        Refusal{"letters", {"{kernel}", "--pb", "two"}, "--pb 'two' is not valid"},
        Refusal{"trailing junk", {"{kernel}", "--lp", "1x"}, "--lp '1x' is not valid"},
        Refusal{"bare 0x", {"{kernel}", "--lc", "0x"}, "--lc '0x' is not valid"},
        Refusal{"empty number", {"{kernel}", "--lc", ""}, "--lc '' is not valid"},
        Refusal{"dictionary above 32 bits",
                {"{kernel}", "--dict-size", "0x100000000"},
                "--dict-size '0x100000000' is not valid"},
        Refusal{"dictionary below 4 KiB", {"{kernel}", "--dict-size", "4095"}, "4096 or more"},
        Refusal{"value missing", {"{kernel}", "--dict-size"}, "--dict-size '-o' is not valid"},
        Refusal{"stream and settings", {"--stream", "{stream}", "--lc", "0"}, "one or the other"},
        Refusal{"unknown option", {"{kernel}", "--level", "9"}, "unknown option '--level'"},
        Refusal{"no kernel", {"-o", "x"}, "no kernel given"}),
    [](const auto& test) {
      std::string name = test.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

TEST_F(ImageTool, LinkFailureShowsTheLinkerAndLeavesNothing) {
  const auto kernel = write("kernel", test_kernel(4096));
  const fs::path nested = dir / "a" / "b";
  const auto result =
      run_image_tool({kernel.string(), "-o", nested.string()}, STANDIN_WITH_DATA_ARCHIVE);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.output.find("mips-linux-gnu-ld exited with status 1"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("no room for writable data"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir / "a")) << "directories made for the outputs stay behind";
}

TEST_F(ImageTool, FailedBuildKeepsTheEarlierOutputsAsTheyWere) {
  const auto kernel = write("kernel", test_kernel(4096));
  build({kernel.string()});
  const auto before = read_bytes(out / "loader.elf");
  const auto result =
      run_image_tool({kernel.string(), "--lc", "0", "-o", out.string()}, STANDIN_WITH_DATA_ARCHIVE);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(listing(out), (std::vector<std::string>{"loader-linked.elf", "loader.bin", "loader.elf",
                                                    "loader.map"}));
  EXPECT_TRUE(read_bytes(out / "loader.elf") == before);
}

TEST_F(ImageTool, ArchivesFromAListFile) {
  const auto kernel = write("kernel", test_kernel(4096));
  const auto list = write("loader-archives.txt", {});
  std::ofstream(list) << STANDIN_ARCHIVE << "\n\n";
  const auto result = run_tool({{DRAVLIN_IMAGE_TOOL, kernel.string(), "-o", out.string(),
                                 "--script", LOADER_SCRIPT, "--archive-list", list.string()},
                                {},
                                {}});
  EXPECT_TRUE(fs::exists(out / "loader.elf")) << result;
}

// Loaded at 0x80060000, an image above 0x017a0000 bytes (rounded up to 32) would overlap the
// range it must copy itself to.
TEST_F(ImageTool, RefusesAnImageTheElfFormCannotLoad) {
  const auto stream = write("stream", made_up_stream(0x017a0000 - 64));
  const auto result = run_image_tool({"--stream", stream.string(), "-o", out.string()});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.output.find("would overlap its own link range"), std::string::npos)
      << result.output;
  EXPECT_FALSE(fs::exists(out));
}

// --- The compressed kernel ----------------------------------------------------------------

struct Compression {
  std::vector<std::string> args;
  std::uint8_t properties;
  std::uint32_t dictionary;
};

class CompressedKernel : public ImageTool, public ::testing::WithParamInterface<Compression> {};

TEST_P(CompressedKernel, HeaderAndDecodedBytes) {
  const auto kernel = test_kernel(64 * 1024 + 1);
  std::vector<std::string> args = {write("kernel", kernel).string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  build(args);
  EXPECT_EQ(listing(out), (std::vector<std::string>{"loader-linked.elf", "loader.bin", "loader.elf",
                                                    "loader.map"}));
  const auto stream = embedded_stream();
  EXPECT_EQ(stream.at(0), GetParam().properties);
  EXPECT_EQ(le_at(stream, 1, 4), GetParam().dictionary);
  EXPECT_EQ(le_at(stream, 5, 8), kernel.size());
  EXPECT_TRUE(testing::decode_stream_oracle(stream, kernel.size()) == kernel);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CompressedKernel,
    ::testing::Values(
        Compression{{}, 0x6d, 0x00800000},
        Compression{{"--lc", "0", "--lp", "0", "--pb", "0"}, 0, 0x00800000},
        Compression{{"--lc", "8", "--lp", "4", "--pb", "4", "--dict-size", "0x1000"}, 224, 0x1000},
        Compression{{"--pb", "0", "--dict-size", "65537"}, 9 * 2 + 1, 65537}));

TEST_F(ImageTool, LargestKernelIsAccepted) {
  const auto kernel = write("kernel", {});
  fs::resize_file(kernel, 0x017a0000);
  build({kernel.string()});
  const auto stream = embedded_stream();
  EXPECT_EQ(le_at(stream, 5, 8), 0x017a0000u);
  EXPECT_TRUE(testing::decode_stream_oracle(stream, 0x017a0000) == read_bytes(kernel));
}

// --- Layout and the raw image -------------------------------------------------------------

TEST_F(ImageTool, StreamIsEmbeddedExactlyAsGiven) {
  auto stream = made_up_stream(1001);
  stream[0] = 0xff;  // a properties byte the loader rejects: embedded all the same
  build({"--stream", write("stream", stream).string()});
  EXPECT_TRUE(embedded_stream() == stream);
  // With a kernel named as well, the stream still goes in as it is.
  build({write("kernel", test_kernel(4096)).string(), "--stream", (dir / "stream").string()});
  EXPECT_TRUE(embedded_stream() == stream);
}

// Stream lengths that put image_end on a multiple of 32, one past it, and one below it.
class Layout : public ImageTool, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Layout, StreamAfterTheLiteralsAndStaticDataAfterTheImage) {
  build({"--stream", write("probe", made_up_stream(13)).string()});
  const std::uint32_t stream_start = symbol("stream_start");
  const std::uint32_t residue = GetParam();
  const std::uint32_t length = 13 + (residue - (stream_start + 13) % 32 + 32) % 32 + 64;
  const auto stream = made_up_stream(length);
  build({"--stream", write("stream", stream).string()});

  const Elf32File elf = linked();
  const ElfSection* rodata = elf.find_section(".rodata");
  ASSERT_NE(rodata, nullptr);
  const std::uint32_t literals_end = rodata->address + rodata->size;
  ASSERT_NE(literals_end % 4, 0u) << "the stand-in's literals should end off a 4-byte boundary";
  EXPECT_EQ(symbol("stream_start"), (literals_end + 3) / 4 * 4);

  const std::uint32_t image_end = symbol("image_end");
  EXPECT_EQ(image_end, stream_start + length);
  EXPECT_EQ(image_end % 32, residue);
  const std::uint32_t static_data_start = symbol("static_data_start");
  EXPECT_EQ(static_data_start, (image_end + 31) / 32 * 32);
  EXPECT_EQ(symbol("static_data_end"), static_data_start + 32);
  EXPECT_EQ(symbol("stack_top"), static_data_start + 32 + 8192);

  // The raw image: code and literals as linked, then the stream, and nothing beyond it.
  const auto raw = read_bytes(out / "loader.bin");
  ASSERT_EQ(raw.size(), image_end - kLink);
  for (const char* name : {".text", ".rodata"}) {
    const ElfSection* section = elf.find_section(name);
    ASSERT_NE(section, nullptr);
    const auto bytes = elf.section_bytes(*section);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), raw.begin() + (section->address - kLink)))
        << name;
  }
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), raw.begin() + (stream_start - kLink)));

  // startup's lui/addiu pairs load stream_start and image_end.
  const auto pair_value = [&](std::size_t at) {
    return (testing::be32_at(raw, at) << 16) +
           static_cast<std::uint32_t>(static_cast<std::int16_t>(testing::be32_at(raw, at + 4)));
  };
  EXPECT_EQ(pair_value(0), stream_start);
  EXPECT_EQ(pair_value(8), image_end);
}

INSTANTIATE_TEST_SUITE_P(ImageEnd, Layout, ::testing::Values(0u, 1u, 31u));

// --- The ELF form -------------------------------------------------------------------------

TEST_F(ImageTool, ElfFormFieldByFieldAndAsBinutilsReadsIt) {
  build({write("kernel", test_kernel(20000)).string()});
  const auto raw = read_bytes(out / "loader.bin");
  const auto elf = read_bytes(out / "loader.elf");
  testing::expect_elf_form(elf, raw);

  const std::string shown =
      run_tool({{"readelf", "-W", "-h", "-l", "-S", "-s", (out / "loader.elf").string()}, {}, {}});
  EXPECT_EQ(shown.find("Warning"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
  char size_hex[16];
  std::snprintf(size_hex, sizeof size_hex, "%06zx", raw.size());
  char end_hex[16];
  std::snprintf(end_hex, sizeof end_hex, "%08zx", 0x80060000 + raw.size());
  const std::string expected[] = {
      "Class:                             ELF32",
      "Data:                              2's complement, big endian",
      "Version:                           1 (current)",
      "OS/ABI:                            UNIX - System V",
      "Type:                              EXEC (Executable file)",
      "Machine:                           MIPS R3000",
      "Entry point address:               0x80060000",
      "Start of program headers:          52 (bytes into file)",
      "Flags:                             0x0\n",
      "Number of program headers:         1",
      "Number of section headers:         5",
      "Section header string table index: 4",
      std::string("LOAD           0x001000 0x80060000 0x80060000 0x") + (size_hex + 1) + " 0x" +
          (size_hex + 1) + " R E 0x1000",
      std::string("[ 1] .text             PROGBITS        80060000 001000 ") + size_hex +
          " 00  AX  0   0  1",
      "[ 2] .symtab           SYMTAB          00000000",
      " 000060 10      3   2  4",
      "[ 3] .strtab           STRTAB",
      "[ 4] .shstrtab         STRTAB",
      "1: 80060000     0 SECTION LOCAL  DEFAULT    1 .text",
      "2: 80060000     0 NOTYPE  GLOBAL DEFAULT    1 startup",
      std::string("3: ") + "00" + size_hex + "     0 NOTYPE  GLOBAL DEFAULT  ABS " +
          kImageSizeSymbol,
      std::string("4: 80060000     0 NOTYPE  GLOBAL DEFAULT    1 ") + kImageStartSymbol,
      std::string("5: ") + end_hex + "     0 NOTYPE  GLOBAL DEFAULT    1 " + kImageEndSymbol,
  };
  for (const auto& line : expected)
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

  // binutils' own view of .text is the raw image.
  run_tool({{"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", (out / "loader.elf").string(),
             (dir / "text.bin").string()},
            {},
            {}});
  EXPECT_TRUE(read_bytes(dir / "text.bin") == raw);
}

}  // namespace
}  // namespace dravlin::image
