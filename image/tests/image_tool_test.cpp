// dravlin-image as a program: its refusals, the layout it links, and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

#include "image/elf32.hpp"
#include "image/image_error.hpp"
#include "image/subprocess.hpp"
#include "image/tests/elf_form_checks.hpp"
#include "image/tests/lzma_oracle.hpp"
#include "image/tests/shell.hpp"
#include "image/tests/test_support.hpp"
#include "lzma/host/header_fields.hpp"
#include "lzma/tests/encoders.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {
namespace {

using testing::le_at;
using testing::test_kernel;

// The same value as kLinkAddress, written out here; the tests subtract it from a symbol's address
// to get an offset in loader.bin, so the two must change together.
constexpr std::uint32_t link_address = 0x81800000;

// Every file and folder below `dir`, with the files' contents.
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Folders and other entries that are not regular files get empty contents and are not opened,
    // which matters for the named pipe in one test: opening it would block.
    files[entry.path()] = entry.is_regular_file() ? read_file(entry.path(), 1 << 20) : Bytes{};
  }
  return files;
}

std::string xz_file(const std::string& name) {
  return LZMA_TEST_DATA "/" + name + ".lzma";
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
  // 0x6d is 109 = (2 * 5 + 2) * 9 + 1, the properties byte for pb 2, lp 2 and lc 1.
  if (length >= 1) stream[0] = 0x6d;
  return stream;
}

// Gives each test its own directory and runs the real program in it. Tests make inputs with write,
// start the tool through run or build, and read the results back from out with linked, symbol and
// embedded_stream, which open the files afresh on each call and so show the latest build.
class ImageTool : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path out = dir / "out";

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write_file(dir / name, bytes);
    return dir / name;
  }

  // Runs the tool in `dir`, as "$@" of the shell `script`; it writes to `out` unless `args` say
  // otherwise.
  testing::ShellResult run(std::vector<std::string> args, const char* archive = STANDIN_ARCHIVE,
                           const std::string& script = R"("$@")") {
    // The -o after the archive ends the --archives list, which would otherwise take a kernel named
    // first in args. A further -o in args replaces this one, since the last wins.
    args.insert(args.begin(), {DRAVLIN_IMAGE_TOOL, "--archives", archive, "-o", "out"});
    return testing::run_shell(script, args, dir.path());
  }

  // The same; fails the test on a refusal.
  void build(const std::vector<std::string>& args) {
    // An ASSERT in a helper leaves only the helper: after a refusal the test is marked as failed
    // but goes on to its next line.
    const auto result = run(args);
    ASSERT_EQ(result.status, 0) << result.output;
  }

  Elf32File linked() const { return Elf32File::read((out / "loader-linked.elf").string()); }
  std::uint32_t symbol(const char* name) const {
    const auto value = linked().symbol_value(name);
    EXPECT_TRUE(value) << name;
    return value.value_or(0);
  }
  std::vector<std::uint8_t> embedded_stream() const {
    auto raw = read_file(out / "loader.bin");
    // The stream is the last thing in the raw image, so everything from its start to the end of
    // the file belongs to it. With stream_start at 0x81800400 the offset is 0x400.
    return {raw.begin() + (symbol("stream_start") - link_address), raw.end()};
  }
};

// --- Refusals -----------------------------------------------------------------------------

TEST_F(ImageTool, RefusalsSayWhyAndChangeNothing) {
  const Bytes kernel = test_kernel(4096);
  const Bytes sound = liblzma_encode(kernel, {});
  const Bytes marked = lzma_alone_encode(kernel, {8, 4, 4, true});
  const auto cut = [](Bytes bytes, std::size_t size) {
    // Also lengthens: a size beyond the end appends zero bytes, which is how the inputs with one
    // byte too many are made.
    bytes.resize(size);
    return bytes;
  };
  write("kernel", kernel);
  write("empty", {});
  // 24772609 bytes, one more than the space between 0x80060000 and 0x81800000; resize_file extends
  // the file without the test holding the data.
  fs::resize_file(write("big", {}), 0x017a0001);
  fs::resize_file(write("big.elf", {0x7f, 'E', 'L', 'F'}), 0x017a0001);
  fs::resize_file(write("big.lzma", sound), 0x017a0000 - 64);
  write("kernel.gz", cut({0x1f, 0x8b, 8}, 40));
  run_tool({{"sh", "-c", "xz -k kernel && xz -k --format=lzma kernel"}, dir.path(), {}});
  write("short", cut(sound, 12));
  write("header", cut(sound, 13));
  write("half", cut(sound, sound.size() / 2));
  write("less", cut(sound, sound.size() - 1));
  write("more", cut(sound, sound.size() + 1));
  write("marked-less", cut(marked, marked.size() - 1));
  write("marked-more", cut(marked, marked.size() + 1));
  write("marked-4095", with_size(marked, 4095));
  // The highest valid properties byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first bad one.
  write("p225", make_stream(225, 4096, 1, Bytes(6)));
  write("size-0", make_stream(0x5d, 4096, 0, Bytes(5)));
  write("size-4095", with_size(sound, 4095));
  write("size-5000", with_size(sound, 5000));
  write("size-over", with_size(marked, 0x017a0001));
  // The low 32 bits of this size are the true 4096, so a reader that ignored the high half would
  // let it pass.
  write("size-high", with_size(sound, (std::uint64_t{1} << 32) + 4096));
  build({"kernel", "-o", "old"});
  build({"kernel", "-o", "blocked"});
  // Leaves a folder where loader.elf must go and no loader.map, so that placing the outputs fails
  // and anything already moved has to be taken back.
  fs::remove(dir / "blocked/loader.map");
  fs::remove(dir / "blocked/loader.elf");
  fs::create_directories(dir / "blocked/loader.elf/inner");
  fs::create_symlink("old/loader.elf", dir / "link");
  fs::create_symlink("nowhere", dir / "dangling");

  const struct {
    std::vector<std::string> args;
    const char* message;  // a part of what the tool must say
    int status = 1;
  } cases[] = {
      {{"empty"}, "is empty"},
      {{"big"}, "larger than 24772608 bytes"},
      {{"missing"}, "cannot read missing: No such file"},
      {{"old"}, "cannot read old: Is a directory"},
      {{"big.elf"}, "objcopy -O binary big.elf"},
      {{"kernel.gz"}, "is a gzip file"},
      {{"kernel.xz"}, "is an xz file"},

      {{"--stream", "kernel.lzma"}, "never does): give the raw kernel itself"},
      {{"--stream", "kernel.gz"}, "is a gzip file"},
      {{"--stream", "kernel.xz"}, "is an xz file"},
      {{"--stream", "p225"}, "properties byte is 225"},
      {{"--stream", "size-0"}, "states a size of 0 bytes"},
      {{"--stream", "size-over"}, "states a size of 24772609 bytes"},
      {{"--stream", "size-high"}, "states a size of 4294971392 bytes"},
      {{"--stream", "header"}, "cut short or damaged after 0 of the 4096"},
      {{"--stream", "half"}, "cut short"},
      {{"--stream", "size-5000"}, "cut short"},
      {{"--stream", "less"}, "the 4096 bytes"},
      {{"--stream", "more"}, "does not end with the 4096"},
      {{"--stream", "size-4095"}, "does not end with the 4095"},
      {{"--stream", "marked-less"}, "does not end with the 4096"},
      {{"--stream", "marked-more"}, "does not end with the 4096"},
      {{"--stream", "marked-4095"}, "does not end with the 4095"},
      {{"--stream", xz_file("good-unknown_size-with_eopm")}, "does not state the kernel's size"},
      {{"--stream", xz_file("bad-unknown_size-without_eopm")}, "does not state the kernel's size"},
      {{"--stream", xz_file("bad-too_big_size-with_eopm")}, "ends after 13 of"},
      {{"--stream", xz_file("bad-too_small_size-without_eopm-1")}, "does not end with"},
      {{"--stream", xz_file("bad-too_small_size-without_eopm-2")}, "does not end with"},
      {{"--stream", xz_file("bad-too_small_size-without_eopm-3")}, "does not end with"},

      {{"--unchecked", "empty"}, "is empty"},
      {{"--unchecked", "big.elf"}, "larger than 24772608 bytes"},
      {{"--unchecked", "--stream", "empty"}, "is 0 bytes long"},
      {{"--unchecked", "--stream", "short"}, "shorter than the 13-byte"},
      {{"--unchecked", "--stream", "big.lzma"}, "would overlap its own link range"},
      {{"--unchecked", "old/loader.bin", "-o", "old"}, "would be lost"},
      {{"--unchecked", "--stream", "link", "-o", "old/"}, "would be lost"},
      {{"--unchecked", "old/loader.bin", "-o", "new/../old"}, "would be lost"},
      {{"kernel", "--lc", "0", "-o", "blocked"}, "blocked/loader.elf: Is a directory"},
      {{"kernel", "-o", "dangling"}, "cannot create the output directory"},

      {{"kernel", "--lc", "9"}, "--lc: '9' is not valid", 2},
      {{"kernel", "--lc", "010"}, "--lc: '010' is not valid", 2},
      {{"kernel", "--lp", "5"}, "--lp: '5' is not valid", 2},
      {{"kernel", "--pb", "5"}, "--pb: '5' is not valid", 2},
      {{"kernel", "--lc", "-1"}, "'-1' is not valid", 2},
      {{"kernel", "--pb", "two"}, "'two' is not valid", 2},
      {{"kernel", "--lp", "1x"}, "'1x' is not valid", 2},
      {{"kernel", "--lc", "0x"}, "'0x' is not valid", 2},
      {{"kernel", "--lc", ""}, "'' is not valid", 2},
      {{"kernel", "--dict-size", "0x100000000"}, "'0x100000000' is not valid", 2},
      {{"kernel", "--dict-size", "4095"}, "from 4096", 2},
      {{"kernel", "--lc"}, "--lc: 1 required", 2},
      {{"kernel", "-o"}, "-o: 1 required", 2},
      {{"--stream", "half", "--lc", "0"}, "excludes", 2},
      {{"kernel", "--level", "9"}, "--level", 2},
      {{"kernel", "empty"}, "not expected: empty", 2},
      {{}, "no kernel given", 2},
  };
  // Taken after all inputs are in place and shared by all cases, so any file a refusal adds,
  // changes or removes shows up.
  const auto before = snapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    // ASSERT, because a changed tree would make the later cases misleading; comparing inside
    // ASSERT_TRUE keeps file contents out of the failure text.
    ASSERT_TRUE(snapshot(dir.path()) == before);
  }
}

TEST_F(ImageTool, SoundStreamsAreAccepted) {
  const Bytes kernel = test_kernel(4096);
  Bytes like_gzip = lzma_alone_encode(kernel, {4, 3, 0, false});
  // lc 4, lp 3 and pb 0 give (0 * 5 + 3) * 9 + 4 = 31 = 0x1f, and the next byte is the low byte of
  // the dictionary field. Setting that to 0x8b makes a sound stream begin like a gzip file.
  ASSERT_EQ(like_gzip[0], 0x1f);
  like_gzip[1] = 0x8b;
  for (const Bytes& stream :
       {read_file(xz_file("good-known_size-with_eopm")),
        read_file(xz_file("good-known_size-without_eopm")), liblzma_encode(kernel, {0, 0, 0, true}),
        lzma_alone_encode(kernel, {8, 4, 4, false}), lzma_alone_encode(kernel, {8, 4, 4, true}),
        liblzma_encode(Bytes(0x017a0000), {}), like_gzip}) {
    build({"--stream", write("stream", stream)});
    EXPECT_TRUE(embedded_stream() == stream);
  }
}

TEST_F(ImageTool, LinkFailureShowsTheLinkerAndChangesNothing) {
  build({write("kernel", test_kernel(4096))});
  const auto before = snapshot(dir.path());
  // The first build gives out contents that must survive; a/b does not exist yet, so both levels
  // made for it must go again.
  for (const char* folder : {"out", "a/b"}) {
    // --lc 0 compresses differently from the build before, so files replaced by mistake would not
    // compare equal.
    const auto result = run({"kernel", "--lc", "0", "-o", folder}, STANDIN_WITH_DATA_ARCHIVE);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("mips-linux-gnu-ld exited with status 1"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("no room for writable data"), std::string::npos) << result.output;
    EXPECT_TRUE(snapshot(dir.path()) == before);
  }
}

// The kernel comes through a pipe, so the signal is sent when the build is certainly under way:
// its work directory exists, and seconds of compression lie ahead.
TEST_F(ImageTool, AnInterruptedBuildLeavesNothing) {
  write("kernel", test_kernel(8 << 20));
  run_tool({{"mkfifo", "pipe"}, dir.path(), {}});
  const auto before = snapshot(dir.path());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* lc : {"1", "8"}) {  // liblzma, lzma_alone
      // A shell without job control starts background commands with SIGINT ignored, and env
      // --default-signal undoes that. cat returns once the last of the kernel is in the pipe, so
      // the pause falls into the compression, and $! is the tool's process, as env replaces itself
      // with it.
      const auto result = run({"pipe", "--lc", lc}, STANDIN_ARCHIVE,
                              R"(env --default-signal "$@" & cat kernel >pipe; sleep 0.2; kill -)" +
                                  std::to_string(signal) + " $!; wait $!");
      // The shell reports death by a signal as 128 plus its number: 130 for SIGINT, 143 for
      // SIGTERM, 129 for SIGHUP.
      EXPECT_EQ(result.status, 128 + signal) << result.output;
      EXPECT_TRUE(snapshot(dir.path()) == before);
    }
  }
}

TEST_F(ImageTool, ArchivesFromAListFile) {
  write("kernel", test_kernel(4096));
  std::ofstream(dir / "list") << STANDIN_ARCHIVE << "\n\n";
  // Called directly, as run would add --archives and hide a list that was not read. run_tool
  // throws on a non-zero status, which fails the test.
  run_tool({{DRAVLIN_IMAGE_TOOL, "kernel", "-o", "out", "--archive-list", "list"}, dir.path(), {}});
  EXPECT_TRUE(linked().symbol_value("stand_in_routine"));
}

TEST_F(ImageTool, OutputFolderMayBeginWithADash) {
  build({write("kernel", test_kernel(4096)), "--lc", "8", "-o", "-dash"});
  EXPECT_TRUE(fs::exists(dir / "-dash/loader.bin"));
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
  // The exact list also shows that no work directory or scratch file stays behind.
  EXPECT_EQ(listing(out), (std::vector<std::string>{"loader-linked.elf", "loader.bin", "loader.elf",
                                                    "loader.map"}));
  const auto stream = embedded_stream();
  // The header is the properties byte at 0, the dictionary size in four bytes at 1 and the
  // kernel's size in eight bytes at 5, both little-endian.
  EXPECT_EQ(stream.at(0), GetParam().properties);
  EXPECT_EQ(le_at(stream, 1, 4), GetParam().dictionary);
  EXPECT_EQ(le_at(stream, 5, 8), kernel.size());
  EXPECT_TRUE(testing::decode_stream_oracle(stream, kernel.size()) == kernel);
}

// The properties follow (pb * 5 + lp) * 9 + lc. The last case changes only pb, so the default lp 2
// and lc 1 give (0 * 5 + 2) * 9 + 1 = 19, and 65537 checks that a dictionary size that is no power
// of two is stored as given.
INSTANTIATE_TEST_SUITE_P(
    Settings, CompressedKernel,
    ::testing::Values(
        Compression{{}, 0x6d, 0x00800000},
        Compression{{"--lc", "0", "--lp", "0", "--pb", "0"}, 0, 0x00800000},
        Compression{{"--lc", "8", "--lp", "4", "--pb", "4", "--dict-size", "0x1000"}, 224, 0x1000},
        Compression{{"--pb", "0", "--dict-size", "65537"}, 9 * 2 + 1, 65537}));

TEST_F(ImageTool, UncheckedTakesAKernelThatLooksLikeAnotherFile) {
  const Bytes kernel = {0x1f, 0x8b, 0x08, 0x00};
  build({write("kernel", kernel), "--unchecked"});
  EXPECT_TRUE(testing::decode_stream_oracle(embedded_stream(), kernel.size()) == kernel);
}

TEST_F(ImageTool, LargestKernelIsAccepted) {
  const auto kernel = write("kernel", {});
  fs::resize_file(kernel, 0x017a0000);
  build({kernel.string()});
  const auto stream = embedded_stream();
  EXPECT_EQ(le_at(stream, 5, 8), 0x017a0000u);
  EXPECT_TRUE(testing::decode_stream_oracle(stream, 0x017a0000) == read_file(kernel));
}

// --- Layout and the raw image -------------------------------------------------------------

TEST_F(ImageTool, StreamIsEmbeddedExactlyAsGiven) {
  auto stream = made_up_stream(1001);
  stream[0] = 0xff;  // a properties byte the loader rejects: embedded all the same
  build({"--unchecked", "--stream", write("stream", stream)});
  EXPECT_TRUE(embedded_stream() == stream);
  // With a kernel named as well, the stream still goes in as it is.
  build({write("kernel", test_kernel(4096)), "--unchecked", "--stream", "stream"});
  EXPECT_TRUE(embedded_stream() == stream);
}

// Stream lengths that put image_end on a multiple of 32, one past it, and one below it.
class Layout : public ImageTool, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Layout, StreamAfterTheLiteralsAndStaticDataAfterTheImage) {
  // A first build with a bare 13-byte stream finds stream_start, which the stream's own length
  // does not move.
  build({"--unchecked", "--stream", write("probe", made_up_stream(13))});
  const std::uint32_t stream_start = symbol("stream_start");
  const std::uint32_t residue = GetParam();
  // Picks a length that brings the end of the stream to the wanted residue. With stream_start % 32
  // = 4 and residue 1, (4 + 13) % 32 is 17, 1 - 17 + 32 is 16, and 13 + 16 + 64 = 93 bytes end at
  // 97, which is 1 past 96. The extra 64 adds data without changing the residue.
  const std::uint32_t length = 13 + (residue - (stream_start + 13) % 32 + 32) % 32 + 64;
  const auto stream = made_up_stream(length);
  build({"--unchecked", "--stream", write("stream", stream)});

  const Elf32File elf = linked();
  const ElfSection* rodata = elf.find_section(".rodata");
  ASSERT_NE(rodata, nullptr);
  const std::uint32_t literals_end = rodata->address + rodata->size;
  // Without this the next check would hold even if the linker script did no rounding.
  ASSERT_NE(literals_end % 4, 0u) << "the stand-in's literals should end off a 4-byte boundary";
  EXPECT_EQ(symbol("stream_start"), (literals_end + 3) / 4 * 4);

  const std::uint32_t image_end = symbol("image_end");
  EXPECT_EQ(image_end, stream_start + length);
  EXPECT_EQ(image_end % 32, residue);
  const std::uint32_t static_data_start = symbol("static_data_start");
  // Rounds up to 32: residue 0 stays, 1 moves up by 31 and 31 by 1.
  EXPECT_EQ(static_data_start, (image_end + 31) / 32 * 32);
  EXPECT_EQ(symbol("static_data_end"), static_data_start + 32);
  EXPECT_EQ(symbol("stack_top"), static_data_start + 32 + 8192);

  // The raw image: code and literals as linked, then the stream, and nothing beyond it.
  const auto raw = read_file(out / "loader.bin");
  // Ends at image_end: the static data and the stack have addresses but take no bytes in the file.
  ASSERT_EQ(raw.size(), image_end - link_address);
  for (const char* name : {".text", ".rodata"}) {
    const ElfSection* section = elf.find_section(name);
    ASSERT_NE(section, nullptr);
    const auto bytes = elf.section_bytes(*section);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.end(), raw.begin() + (section->address - link_address)))
        << name;
  }
  EXPECT_TRUE(
      std::equal(stream.begin(), stream.end(), raw.begin() + (stream_start - link_address)));

  // startup's lui/addiu pairs load stream_start and image_end.
  const auto pair_value = [&](std::size_t at) {
    // addiu sign-extends its 16 bits, so the lui half is one higher when bit 15 of the address is
    // set: 0x81808000 is lui 0x8181 and addiu 0x8000, and 0x81810000 - 0x8000 gives it back. The
    // shift drops the lui opcode.
    return (testing::be32_at(raw, at) << 16) +
           static_cast<std::uint32_t>(static_cast<std::int16_t>(testing::be32_at(raw, at + 4)));
  };
  // The pairs are the first four instructions, so startup must stay at the front of the image with
  // these loads first.
  EXPECT_EQ(pair_value(0), stream_start);
  EXPECT_EQ(pair_value(8), image_end);
}

INSTANTIATE_TEST_SUITE_P(ImageEnd, Layout, ::testing::Values(0u, 1u, 31u));

// --- The ELF form -------------------------------------------------------------------------

TEST_F(ImageTool, ElfFormFieldByFieldAndAsBinutilsReadsIt) {
  build({write("kernel", test_kernel(20000)).string()});
  const auto raw = read_file(out / "loader.bin");
  const auto elf = read_file(out / "loader.elf");
  testing::expect_elf_form(elf, raw);

  const std::string shown =
      run_tool({{"readelf", "-W", "-h", "-l", "-S", "-s", (out / "loader.elf").string()}, {}, {}});
  // readelf can complain about a file and still succeed, so its text is searched as well; run_tool
  // returns both streams.
  EXPECT_EQ(shown.find("Warning"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
  char size_hex[16];
  // Six digits, as in the section table; the segment line prints five, so the first is skipped
  // there, which fits only sizes below 0x100000: 0x5000 appears as 005000 and 05000.
  std::snprintf(size_hex, sizeof size_hex, "%06zx", raw.size());
  char end_hex[16];
  std::snprintf(end_hex, sizeof end_hex, "%08zx", 0x80060000 + raw.size());
  // Parts of lines, leaving out file offsets that change with the image's size. The 000060 of
  // .symtab is 96 bytes: six symbols of 16.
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
          image_size_symbol,
      std::string("4: 80060000     0 NOTYPE  GLOBAL DEFAULT    1 ") + image_start_symbol,
      std::string("5: ") + end_hex + "     0 NOTYPE  GLOBAL DEFAULT    1 " + image_end_symbol,
  };
  for (const auto& line : expected)
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

  // binutils' own view of .text is the raw image.
  run_tool({{"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", (out / "loader.elf").string(),
             (dir / "text.bin").string()},
            {},
            {}});
  EXPECT_TRUE(read_file(dir / "text.bin") == raw);
}

}  // namespace
}  // namespace dravlin::image
