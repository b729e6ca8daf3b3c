/*
 * Turns a byte span into a whole LZMA-alone stream by one of two routes. The in-process route
 * builds the header first and has liblzma append raw LZMA1 data behind it. The other route passes
 * the input through files to a command-line encoder run by the shell and reads the result back.
 * Both end with the true input length in the size field, and both throw when the encoder reports
 * failure.
 */
#include "lzma/tests/encoders.hpp"

#include <lzma.h>

#include <cstdlib>
#include <stdexcept>

#include "lzma/host/header_fields.hpp"
#include "tools/support/files.hpp"

std::vector<std::uint8_t> liblzma_encode(std::span<const std::uint8_t> input,
                                         const StreamSettings& settings) {
  lzma_options_lzma options;
  // The preset fills the whole options struct and returns true on failure, so the overrides below
  // have to come after it.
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

  std::vector<std::uint8_t> out = make_stream(
      properties_byte(settings.lc, settings.lp, settings.pb), settings.dictionary, input.size());
  // written is both start and result: liblzma writes from this offset on and advances it. The
  // header therefore stays in front, and the last resize drops the unused room.
  std::size_t written = out.size();
  out.resize(written + input.size() + input.size() / 2 + 1024);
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
                                            const StreamSettings& settings) {
  const dravlin::TempDir work;
  const std::string in_path = work / "in";
  const std::string out_path = work / "out";
  dravlin::write_file(in_path, input);
  // The tool takes the dictionary as a power of two, so the size is rounded up within 2^12 to
  // 2^30: 4096 gives 12, 5000 gives 13 and the default 1 << 23 gives 23.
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
  // With an end marker it writes the "unknown" all-ones size; the loader wants the true one.
  return with_size(dravlin::read_file(out_path), input.size());
}
