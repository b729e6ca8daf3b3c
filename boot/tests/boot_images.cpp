#include "boot/tests/boot_images.hpp"

#include <lzma.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/build_image.hpp"
#include "image/options.hpp"

namespace dravlin::boot_tests {

namespace {

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A directory of its own for every image; the whole tree goes when the test program ends.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravlin-boot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    root_ = pattern;
  }
  ~Scratch() { std::filesystem::remove_all(root_); }
  std::filesystem::path next() {
    auto dir = root_ / std::to_string(count_++);
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  std::filesystem::path root_;
  unsigned count_ = 0;
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

Image run_image_build(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"-o", dir.string(), "--script", DRAVLIN_LOADER_SCRIPT, "--archive-list",
                           DRAVLIN_LOADER_ARCHIVES});
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  image::build_image(image::parse_options(argv));
  Image result;
  result.dir = dir;
  result.raw = read_file(dir / "loader.bin");
  result.elf = read_file(dir / "loader.elf");
  result.link = board::read_link_values((dir / "loader-linked.elf").string());
  return result;
}

const Bytes& mips_code() {
  static const Bytes code = [] {
    Bytes all;
    for (const char* name : {"libc.so.6", "libm.so.6", "ld.so.1", "libresolv.so.2"}) {
      const Bytes part = read_file(std::filesystem::path("/usr/mips-linux-gnu/lib") / name);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return code;
}

}  // namespace

Bytes mips_kernel(std::size_t size, std::uint32_t seed) {
  const Bytes& code = mips_code();
  Bytes kernel;
  kernel.reserve(size);
  std::uint32_t state = seed;
  while (kernel.size() < size) {
    state = state * 1664525u + 1013904223u;
    const std::size_t start = (state >> 4) % code.size();
    const std::size_t length = std::min(
        {code.size() - start, size - kernel.size(), std::size_t{65536} + (state & 0xffff)});
    kernel.insert(kernel.end(), code.begin() + static_cast<std::ptrdiff_t>(start),
                  code.begin() + static_cast<std::ptrdiff_t>(start + length));
  }
  return kernel;
}

Image build_image(const Bytes& kernel, const std::vector<std::string>& options) {
  const auto dir = scratch().next();
  write_file(dir / "kernel.bin", kernel);
  std::vector<std::string> args{(dir / "kernel.bin").string()};
  args.insert(args.end(), options.begin(), options.end());
  return run_image_build(dir, args);
}

Image build_image_from_stream(const Bytes& stream) {
  const auto dir = scratch().next();
  write_file(dir / "stream.lzma", stream);
  return run_image_build(dir, {"--stream", (dir / "stream.lzma").string()});
}

Bytes lzma_alone_stream(const Bytes& kernel, std::uint64_t header_size) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.lc = 1;
  options.lp = 2;
  options.pb = 2;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) throw std::runtime_error("liblzma");
  Bytes out(kernel.size() + kernel.size() / 8 + 1024);
  stream.next_in = kernel.data();
  stream.avail_in = kernel.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  out.resize(stream.total_out);
  lzma_end(&stream);
  if (ret != LZMA_STREAM_END) throw std::runtime_error("liblzma could not compress");
  for (int i = 0; i < 8; ++i) out[5 + i] = static_cast<std::uint8_t>(header_size >> (8 * i));
  return out;
}

Bytes stream_header(std::uint8_t properties, std::uint32_t dictionary, std::uint64_t size) {
  Bytes header{properties};
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(dictionary >> (8 * i)));
  for (int i = 0; i < 8; ++i) header.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  return header;
}

board::BoardConfig elf_boot(const Image& image, bool trace) {
  board::BoardConfig config;
  config.image = image.elf;
  config.form = board::ImageForm::elf;
  config.link = image.link;
  config.trace = trace;
  config.capture_kernel = true;
  return config;
}

board::BoardConfig raw_boot(const Image& image, std::uint32_t load_address, bool trace) {
  board::BoardConfig config = elf_boot(image, trace);
  config.image = image.raw;
  config.form = board::ImageForm::raw;
  config.load_address = load_address;
  return config;
}

namespace {
const std::string banner =
    "\n\r\n\rDravlin kernel loader for AR7XXX/AR9XXX\n\r"
    "Self-relocating LZMA kernel loader for big-endian MIPS32\n\r";
}

std::string success_transcript() {
  return banner + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
}

std::string rejected_transcript() {
  return banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
}

std::string data_error_transcript() {
  return banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
}

}  // namespace dravlin::boot_tests
