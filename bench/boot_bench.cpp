// What a boot costs on the board: for each payload the instructions per decoded byte from the
// image's entry to the hand-off, then the loader's size and its deepest stack use. All are counts,
// the same on every run.
#include <cstdio>
#include <stdexcept>

#include "bench/payloads.hpp"
#include "boot/tests/boot_images.hpp"

using namespace dravlin;
using namespace dravlin::boot_tests;

int main() try {
  const std::pair<const char*, Bytes> payloads[] = {{"mips_code", mips_code_payload()},
                                                    {"mixed", mixed_payload()}};
  std::uint32_t loader_size = 0;
  std::uint32_t stack = 0;
  for (const auto& [name, payload] : payloads) {
    const Image image = build_image_from_stream(liblzma_encode(payload, {1, 2, 2}));
    board::BoardConfig config = elf_boot(image, false);
    config.budget = board::default_budget;
    config.capture_ram = true;
    const board::BoardResult result = board::run_board(config);
    if (result.outcome != board::Outcome::handed_off || result.kernel != payload) {
      throw std::runtime_error(std::string("the loader did not hand off the payload ") + name +
                               " as it was: " + result.detail);
    }
    std::printf("boot instructions/byte %s: %.2f (%llu instructions for %zu bytes)\n", name,
                static_cast<double>(result.instructions) / static_cast<double>(payload.size()),
                static_cast<unsigned long long>(result.instructions), payload.size());
    loader_size = *image.link.stream_start - board::link_address;
    stack = std::max(stack, deepest_stack_use(result));
  }
  std::printf("loader size: %u bytes\ndeepest stack use: %u bytes\n", loader_size, stack);
  return std::fflush(stdout) == 0 ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "boot_bench: %s\n", error.what());
  return 1;
}
