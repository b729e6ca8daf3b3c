#include "image/lzma_stream.hpp"

#include <lzma.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>

#include "image/image_error.hpp"
#include "image/subprocess.hpp"

namespace dravlin::image {

namespace {

// The dictionary the encoder works with: never larger than the field states, and no larger than
// the kernel needs (nothing lies further back than its start), which spares the encoder memory.
std::uint32_t encoder_dictionary(const StreamSettings& settings, std::size_t kernel_size) {
  const std::uint64_t whole_kernel =
      std::bit_ceil(std::max<std::uint64_t>(kernel_size, kSmallestDictionary));
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(settings.dictionary_size, whole_kernel));
}

// lzma_end when it goes out of scope.
class Encoder {
 public:
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder() { lzma_end(&stream_); }
  lzma_stream* get() { return &stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

std::string settings_text(const StreamSettings& settings) {
  return "lc " + std::to_string(settings.lc) + ", lp " + std::to_string(settings.lp) + ", pb " +
         std::to_string(settings.pb);
}

// liblzma's raw LZMA1 encoder in its extended form: without the end-marker flag it stops at the
// last byte, which suits a stream whose header carries the size.
std::vector<std::uint8_t> compress_with_liblzma(std::span<const std::uint8_t> kernel,
                                                const StreamSettings& settings) {
  lzma_options_lzma lzma_options;
  if (lzma_lzma_preset(&lzma_options, 9 | LZMA_PRESET_EXTREME)) {
    throw ImageError("liblzma does not know its own strongest preset; reinstall liblzma5");
  }
  lzma_options.lc = settings.lc;
  lzma_options.lp = settings.lp;
  lzma_options.pb = settings.pb;
  lzma_options.dict_size = encoder_dictionary(settings, kernel.size());
  lzma_options.ext_flags = 0;
  lzma_options.ext_size_low = static_cast<std::uint32_t>(kernel.size());
  lzma_options.ext_size_high = static_cast<std::uint32_t>(std::uint64_t{kernel.size()} >> 32);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma_options},
                                 {LZMA_VLI_UNKNOWN, nullptr}};

  Encoder encoder;
  lzma_stream* stream = encoder.get();
  if (const lzma_ret ret = lzma_raw_encoder(stream, filters); ret != LZMA_OK) {
    throw ImageError("liblzma refused the encoder settings (" + settings_text(settings) +
                     ", error " + std::to_string(ret) + "); liblzma 5.4 or newer is needed");
  }

  std::vector<std::uint8_t> out(kStreamHeaderSize + kernel.size() + kernel.size() / 16 + 4096);
  stream->next_in = kernel.data();
  stream->avail_in = kernel.size();
  stream->next_out = out.data() + kStreamHeaderSize;
  stream->avail_out = out.size() - kStreamHeaderSize;
  for (;;) {
    const lzma_ret ret = lzma_code(stream, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) {
      throw ImageError("liblzma failed to compress the kernel (error " + std::to_string(ret) + ")");
    }
    if (stream->avail_out == 0) {
      const std::size_t used = out.size();
      out.resize(used * 2);
      stream->next_out = out.data() + used;
      stream->avail_out = out.size() - used;
    }
  }
  out.resize(kStreamHeaderSize + stream->total_out);
  write_stream_header(out, settings, kernel.size());
  return out;
}

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) throw ImageError("cannot read " + path.string());
  return bytes;
}

// Debian's lzma_alone takes every lc, lp and pb that the header can state. Its dictionary is a
// power of two, so it gets the largest one within encoder_dictionary; the field and the size are
// then written as we state them.
std::vector<std::uint8_t> compress_with_lzma_alone(std::span<const std::uint8_t> kernel,
                                                   const StreamSettings& settings,
                                                   const std::filesystem::path& scratch) {
  const auto input = scratch / "kernel.raw";
  const auto output = scratch / "kernel.lzma";
  {
    std::ofstream file(input, std::ios::binary);
    file.write(reinterpret_cast<const char*>(kernel.data()),
               static_cast<std::streamsize>(kernel.size()));
    if (!file) throw ImageError("cannot write " + input.string());
  }
  const std::uint32_t dictionary = encoder_dictionary(settings, kernel.size());
  const int dictionary_log = std::bit_width(dictionary) - 1;
  run_tool({{"lzma_alone", "e", input.string(), output.string(), "-a1", "-fb273", "-mfbt4",
             "-lc" + std::to_string(settings.lc), "-lp" + std::to_string(settings.lp),
             "-pb" + std::to_string(settings.pb), "-d" + std::to_string(dictionary_log)},
            {},
            "lzma-alone"});
  auto stream = read_whole_file(output);
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  if (stream.size() < kStreamHeaderSize) {
    throw ImageError("lzma_alone wrote a stream of " + std::to_string(stream.size()) +
                     " bytes, shorter than its own header");
  }
  write_stream_header(stream, settings, kernel.size());
  return stream;
}

}  // namespace

void write_stream_header(std::span<std::uint8_t> stream, const StreamSettings& settings,
                         std::uint64_t decoded_size) {
  stream[0] = properties_byte(settings);
  for (int i = 0; i < 4; ++i) {
    stream[1 + i] = static_cast<std::uint8_t>(settings.dictionary_size >> (8 * i));
  }
  for (int i = 0; i < 8; ++i) {
    stream[5 + i] = static_cast<std::uint8_t>(decoded_size >> (8 * i));
  }
}

std::vector<std::uint8_t> compress_kernel(std::span<const std::uint8_t> kernel,
                                          const StreamSettings& settings,
                                          const std::filesystem::path& scratch) {
  if (settings.lc + settings.lp <= LZMA_LCLP_MAX) return compress_with_liblzma(kernel, settings);
  return compress_with_lzma_alone(kernel, settings, scratch);
}

}  // namespace dravlin::image
