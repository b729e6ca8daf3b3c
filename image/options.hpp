// The image build's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/lzma_stream.hpp"

namespace dravlin::image {

// Everything one run of dravlin-image needs, as given on the command line.
struct ImageOptions {
  // The raw kernel to compress; not used (and may be empty) when --stream is given.
  std::filesystem::path kernel;
  // A prepared LZMA-alone stream to embed as it is, in place of compressing the kernel.
  std::filesystem::path stream;
  std::filesystem::path output_dir = "build/image";
  StreamSettings settings;
  std::filesystem::path script;
  // From --archives and the files of --archive-list, in the order given.
  std::vector<std::filesystem::path> archives;
  bool help = false;
};

// Parses the arguments after the program name. Throws UsageError, with a message that names the
// offending argument and says what is expected, on an unknown option, a missing or malformed
// value, a value out of range (lc 0-8, lp 0-4, pb 0-4, dictionary field 4096-0xffffffff), or an
// incomplete or contradictory set of inputs (compression settings together with --stream). Repeated
// options: the last one wins.
ImageOptions parse_options(std::span<const char* const> args);

// Parses an unsigned number in decimal or, with a 0x prefix, hexadecimal. Returns nothing when
// the text is empty, holds anything else, or exceeds `limit`.
std::optional<std::uint64_t> parse_number(const std::string& text, std::uint64_t limit);

// The usage text, ending in a line feed.
std::string usage_text();

}  // namespace dravlin::image
