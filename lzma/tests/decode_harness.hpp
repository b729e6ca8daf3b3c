// Runs the loader's header reader and decoder over a stream held in memory, the way boot_main
// does, with every buffer fenced so that an access outside it faults.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lzma/decode_stream.hpp"
#include "lzma/host/header_fields.hpp"
#include "lzma/stream_header.hpp"

// The room between the kernel's address and the loader's.
constexpr std::uint32_t loader_room = 0x017a0000;

struct DecodeOutcome {
  HeaderVerdict header = HeaderVerdict::rejected;
  std::optional<DecodeVerdict> decode;  // empty when the header was rejected
  std::vector<std::uint8_t> output;     // the whole output area after decoding
  std::uint32_t lc = 0, lp = 0, pb = 0, size = 0;
  bool statics_kept = false;       // stream_cursor/stream_remaining as the header left them
  bool outside_untouched = false;  // nothing written at or past output base + kernel_size
};

// Copies stream into a buffer that ends at a guard page, reads the header and, when accepted,
// decodes into an output area of room bytes (kernel_size when room is not given) that starts
// at a guard page, filled with fill beforehand.
DecodeOutcome run_decoder(std::span<const std::uint8_t> stream,
                          std::optional<std::uint32_t> room = std::nullopt,
                          std::uint8_t fill = 0xEE);
