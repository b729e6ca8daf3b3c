// The main sequence: banner, stream header, decoding, cache maintenance over the kernel and the
// start message, or a failure message and the halt. boot_main (boot_main.S) calls it and makes
// the jump with the registers it was entered with.

#include <cstdint>

#include "boot/memory_map.hpp"
#include "console/console_printf.hpp"
#include "console/stop.hpp"
#include "lzma/decode_stream.hpp"
#include "lzma/stream_header.hpp"

namespace {

constexpr std::uint32_t cache_line_bytes = 32;

[[noreturn]] void halt() {
  console_printf("\nSystem halted!\n");
  stop_forever();
}

// Writes back and invalidates the D-cache and invalidates the I-cache over every 32-byte line
// that holds one of the bytes [first, first + size). No barrier follows: the kernel's entry is
// reached by an ordinary jump after the start message.
void make_coherent(std::uint32_t first, std::uint32_t size) {
  if (size == 0) return;
  const std::uint32_t last_line = (first + size - 1) & ~(cache_line_bytes - 1);
  for (std::uint32_t line = first & ~(cache_line_bytes - 1);; line += cache_line_bytes) {
    asm volatile(
        "cache 0x15, 0(%0)\n\t"  // Hit_Writeback_Inv_D
        "cache 0x10, 0(%0)"      // Hit_Invalidate_I
        :
        : "r"(line)
        : "memory");
    if (line == last_line) break;
  }
}

}  // namespace

// Runs the sequence up to the start message and returns the kernel's entry address; on a
// rejected header or a data error it reports and halts instead.
extern "C" std::uint32_t run_main_sequence() {
  console_printf("\n\nDravlin kernel loader for AR7XXX/AR9XXX\n");
  console_printf("Self-relocating LZMA kernel loader for big-endian MIPS32\n");

  kernel_load_address =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(kernel_output_area));
  stream_cursor = stream_start;
  stream_remaining = static_cast<std::uint32_t>(image_end - stream_start);

  if (read_stream_header() != HeaderVerdict::accepted) {
    console_printf("Incorrect LZMA stream properties!\n");
    halt();
  }

  console_printf("Decompressing kernel... ");
  if (decode_stream() != DecodeVerdict::success) {
    console_printf("failed, ");
    console_printf("data error!\n");
    halt();
  }
  console_printf("done!\n");

  const std::uint32_t kernel = kernel_load_address;
  make_coherent(kernel, kernel_size);
  console_printf("Starting kernel at %08x...\n\n", kernel);
  return kernel;
}
