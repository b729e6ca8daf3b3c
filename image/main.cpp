// dravlin-image: builds the loader image around a kernel (see usage_text).
#include <cstdio>
#include <exception>
#include <span>

#include "image/build_image.hpp"
#include "image/image_error.hpp"
#include "image/options.hpp"

int main(int argc, char** argv) {
  using namespace dravlin::image;
  try {
    const ImageOptions options =
        parse_options(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (options.help) {
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    }
    if (!options.kernel.empty() && !options.stream.empty()) {
      std::fprintf(stderr, "dravlin-image: note: embedding %s as it is; %s is not compressed\n",
                   options.stream.c_str(), options.kernel.c_str());
    }
    const ImageSummary summary = build_image(options);
    std::printf("dravlin-image: %s: image %u bytes (loader %u, stream %u",
                options.output_dir.c_str(), summary.image_size, summary.loader_size,
                summary.stream_size);
    if (summary.kernel_size != 0) {
      std::printf(" for a kernel of %llu", static_cast<unsigned long long>(summary.kernel_size));
    }
    std::printf(")\n");
    return 0;
  } catch (const UsageError& error) {
    std::fprintf(stderr, "dravlin-image: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dravlin-image: %s\n", error.what());
    return 1;
  }
}
