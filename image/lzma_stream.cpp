#include "image/lzma_stream.hpp"

#include <lzma.h>

#include <algorithm>
#include <bit>

#include "image/image_error.hpp"
#include "image/interruption.hpp"
#include "image/subprocess.hpp"
#include "lzma/host/header_fields.hpp"
#include "tools/support/files.hpp"

namespace dravlin::image {

namespace {

// The dictionary the encoder works with: never larger than the field states, and no larger than
// the kernel needs (nothing lies further back than its start), which spares the encoder memory.
std::uint32_t encoder_dictionary(const StreamSettings& settings, std::size_t kernel_size) {
  const std::uint64_t whole_kernel =
      std::bit_ceil(std::max<std::uint64_t>(kernel_size, smallest_dictionary));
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

  // A slice of the kernel at a time, so that an interruption is noticed at once.
  Bytes data;
  std::uint8_t block[1 << 16];
  for (lzma_ret ret = LZMA_OK; ret != LZMA_STREAM_END;) {
    stop_if_interrupted();
    const std::size_t left = kernel.size() - stream->total_in;
    stream->next_in = kernel.data() + stream->total_in;
    stream->avail_in = std::min(left, sizeof block);
    stream->next_out = block;
    stream->avail_out = sizeof block;
    ret = lzma_code(stream, stream->avail_in == left ? LZMA_FINISH : LZMA_RUN);
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
      throw ImageError("liblzma failed to compress the kernel (error " + std::to_string(ret) + ")");
    }
    data.insert(data.end(), block, stream->next_out);
  }
  return data;
}

// Debian's lzma_alone takes every lc, lp and pb that the header can state. Its dictionary is a
// power of two, so it gets the largest one within encoder_dictionary; its own header is dropped.
std::vector<std::uint8_t> compress_with_lzma_alone(std::span<const std::uint8_t> kernel,
                                                   const StreamSettings& settings,
                                                   const std::filesystem::path& scratch) {
  const auto input = scratch / "kernel.raw";
  const auto output = scratch / "kernel.lzma";
  write_file(input, kernel);
  const std::uint32_t dictionary = encoder_dictionary(settings, kernel.size());
  const int dictionary_log = std::bit_width(dictionary) - 1;
  run_tool({{"lzma_alone", "e", input.filename(), output.filename(), "-a1", "-fb273", "-mfbt4",
             "-lc" + std::to_string(settings.lc), "-lp" + std::to_string(settings.lp),
             "-pb" + std::to_string(settings.pb), "-d" + std::to_string(dictionary_log)},
            scratch,
            "lzma-alone"});
  auto stream = read_file(output);
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  if (stream.size() < stream_header_size) {
    throw ImageError("lzma_alone wrote a stream of " + std::to_string(stream.size()) +
                     " bytes, shorter than its own header");
  }
  return {stream.begin() + stream_header_size, stream.end()};
}

}  // namespace

std::vector<std::uint8_t> compress_kernel(std::span<const std::uint8_t> kernel,
                                          const StreamSettings& settings,
                                          const std::filesystem::path& scratch) {
  const Bytes data = settings.lc + settings.lp <= LZMA_LCLP_MAX
                         ? compress_with_liblzma(kernel, settings)
                         : compress_with_lzma_alone(kernel, settings, scratch);
  return make_stream(properties_byte(settings.lc, settings.lp, settings.pb),
                     settings.dictionary_size, kernel.size(), data);
}

}  // namespace dravlin::image
