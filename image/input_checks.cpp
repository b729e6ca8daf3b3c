#include "image/input_checks.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "image/elf32.hpp"
#include "image/image_error.hpp"
#include "lzma/decode_core.hpp"
#include "lzma/host/decode_buffers.hpp"
#include "lzma/host/header_fields.hpp"

namespace dravlin::image {

namespace {

using Problem = std::optional<std::string>;

// What `file` is and how to get the raw kernel out of it, when its magic gives it away.
Problem wrapped_kernel(std::span<const std::uint8_t> file, const std::string& name) {
  using namespace std::string_view_literals;
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string then = " and give kernel.bin as KERNEL";
  if (has_elf_magic(file)) {
    return "is an ELF file: make the raw kernel with `mips-linux-gnu-objcopy -O binary " + name +
           " kernel.bin`" + then;
  }
  if (text.starts_with("\x1f\x8b"sv)) {
    return "is a gzip file: unpack it with `gzip -dc " + name + " >kernel.bin`" + then;
  }
  if (text.starts_with("\xfd\x37zXZ\0"sv)) {
    return "is an xz file: unpack it with `xz -dc " + name + " >kernel.bin`" + then;
  }
  return std::nullopt;
}

// An encoder closes its data so that Code is 0 once the last bit's byte is taken.
bool closes_here(RangeDecoder rd) {
  return range_normalize(rd) && rd.Code == 0 && rd.input == rd.input_end;
}

// Runs the loader's own steps over the opened stream, but looks at how they end, which the loader
// does not.
Problem data_problem(std::uint32_t size) {
  const std::string stated = "the " + std::to_string(size) + " bytes that its header states";
  // One byte of room more, so that a match that runs past the size is seen and not cut.
  std::vector<std::uint8_t> output(size + 1);
  std::vector<std::uint32_t> cells(
      lzma_cells::workspace_cells(decoder_properties.lc, decoder_properties.lp));
  Decoder d;
  Step step =
      start_decoder(d, output.data(), size + 1, cells.data()) ? Step::written : Step::data_error;
  while (step == Step::written && d.position <= size) {
    if (d.position == size && closes_here(d.rd)) return std::nullopt;
    step = decode_step(d);
  }
  if (d.position < size) {
    return std::string(step == Step::end_marker ? "ends" : "is cut short or damaged") + " after " +
           std::to_string(d.position) + " of " + stated;
  }
  if (step == Step::end_marker && closes_here(d.rd)) return std::nullopt;
  return "does not end with " + stated + " (the size is wrong, or its end is cut, damaged or " +
         "followed by other data)";
}

Problem stream_problem(std::span<const std::uint8_t> stream, std::uint32_t room) {
  if (open_stream(stream) != HeaderVerdict::accepted) {
    return "is no LZMA-alone stream (its properties byte is " + std::to_string(stream[0]) +
           ", not below " + std::to_string(properties_limit) + ")";
  }
  const std::uint64_t size = stated_size(stream);
  if (size == UINT64_MAX) {
    return "does not state the kernel's size, which the loader needs (`xz --format=lzma` never "
           "does)";
  }
  if (size == 0 || size > room) {
    return "states a size of " + std::to_string(size) + " bytes, but a kernel has 1 to " +
           std::to_string(room);
  }
  return data_problem(static_cast<std::uint32_t>(size));
}

}  // namespace

void check_raw_kernel(std::span<const std::uint8_t> kernel, const std::string& name) {
  if (const Problem problem = wrapped_kernel(kernel, name)) {
    throw ImageError("the kernel " + name + " " + *problem);
  }
}

void check_stream(std::span<const std::uint8_t> stream, const std::string& name,
                  std::uint32_t room) {
  const Problem problem = stream_problem(stream, room);
  if (!problem) return;
  // A sound stream may begin like a gzip file, so a magic only chooses the better message.
  throw ImageError("the stream " + name + " " +
                   wrapped_kernel(stream, name)
                       .value_or(*problem + ": give the raw kernel itself, without --stream, and "
                                            "the build compresses it"));
}

}  // namespace dravlin::image
