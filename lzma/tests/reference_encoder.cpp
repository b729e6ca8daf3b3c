/*
 * Builds LZMA-alone streams with two independent encoders, writing the header fields itself. For
 * liblzma it lays down the 13 header bytes and has the raw encoder continue behind them in the
 * same vector. For the command-line tool it goes through two files in the caller's directory,
 * checks that a header came back and patches the size field. Failures on either route are thrown
 * as std::runtime_error.
 */
#include "lzma/tests/reference_encoder.hpp"

#include <lzma.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Packs the three settings in mixed radix: lc 3, lp 0, pb 2 give (2 * 5 + 0) * 9 + 3 = 93, or
// 0x5d. With lc up to 8 and lp and pb up to 4 the result is at most 224 and fits the byte; nothing
// here checks those ranges.
std::uint8_t properties_byte(const StreamSettings& s) {
  return static_cast<std::uint8_t>((s.pb * 5 + s.lp) * 9 + s.lc);
}

void append_header(std::vector<std::uint8_t>& out, const StreamSettings& s, std::uint64_t size) {
  out.push_back(properties_byte(s));
  // Both numbers go out lowest byte first: a dictionary of 1 << 23 becomes 00 00 80 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s.dictionary >> (8 * i)));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> liblzma_encode(std::span<const std::uint8_t> input,
                                         const StreamSettings& settings) {
  lzma_options_lzma options;
  // True means failure here. The call sets all the options, so the caller's settings must be
  // stored after it.
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("liblzma: no preset 6");
  options.lc = settings.lc;
  options.lp = settings.lp;
  options.pb = settings.pb;
  options.dict_size = settings.dictionary;
  // LZMA1 always ends with the marker; LZMA1EXT without ALLOW_EOPM writes none.
  options.ext_flags = 0;
  lzma_filter filters[] = {
      {settings.end_marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
      {LZMA_VLI_UNKNOWN, nullptr}};

  std::vector<std::uint8_t> out;
  append_header(out, settings, input.size());
  const std::size_t header = out.size();
  // Noise does not shrink, so the room is larger than the input: 1000 input bytes get 2524 bytes
  // behind the header. An encoder that runs out of room returns an error, which is thrown below.
  out.resize(header + input.size() + input.size() / 2 + 1024);
  // The encoder starts writing here and moves the value forward to the end of its output.
  std::size_t written = header;
  const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(),
                                              out.data(), &written, out.size());
  if (ret != LZMA_OK) {
    throw std::runtime_error("liblzma refused to encode (lzma_ret " + std::to_string(ret) +
                             ", lc " + std::to_string(settings.lc) + " lp " +
                             std::to_string(settings.lp) + " pb " + std::to_string(settings.pb) +
                             ")");
  }
  out.resize(written);
  return out;
}

std::vector<std::uint8_t> lzma_alone_encode(std::span<const std::uint8_t> input,
                                            const StreamSettings& settings,
                                            const std::string& work_dir) {
  // The names are fixed, so calls that overlap in time need different work directories. The
  // directory must already exist.
  const std::string in_path = work_dir + "/lzma_alone.in";
  const std::string out_path = work_dir + "/lzma_alone.out";
  {
    // The inner block closes the file before the tool starts, so that no input is left in the
    // stream's buffer.
    std::ofstream in(in_path, std::ios::binary);
    in.write(reinterpret_cast<const char*>(input.data()),
             static_cast<std::streamsize>(input.size()));
    if (!in) throw std::runtime_error("cannot write " + in_path);
  }
  // Finds the smallest power of two from 2^12 to 2^30 that holds the dictionary, as the tool takes
  // an exponent: 4097 gives 13.
  int dictionary_log = 12;
  while (dictionary_log < 30 && (1u << dictionary_log) < settings.dictionary) ++dictionary_log;
  const std::string command = "/usr/bin/lzma_alone e '" + in_path + "' '" + out_path + "' -lc" +
                              std::to_string(settings.lc) + " -lp" + std::to_string(settings.lp) +
                              " -pb" + std::to_string(settings.pb) + " -d" +
                              std::to_string(dictionary_log) +
                              (settings.end_marker ? " -eos" : "") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("lzma_alone failed: " + command +
                             " (is the lzma-alone package installed?)");
  }
  std::ifstream out(out_path, std::ios::binary);
  if (!out) throw std::runtime_error("lzma_alone wrote no " + out_path);
  std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(out),
                                   std::istreambuf_iterator<char>()};
  // The patch below writes bytes 5 to 12, so a shorter result must be stopped here.
  if (stream.size() < 13) throw std::runtime_error("lzma_alone wrote a stream without header");
  // With an end marker it writes the "unknown" all-ones size; the loader wants the true one.
  for (int i = 0; i < 8; ++i) {
    stream[5 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(input.size()) >> (8 * i));
  }
  return stream;
}
