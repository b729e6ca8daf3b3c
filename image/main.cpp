// dravlin-image: the image build's command line.
#include <cstdio>

#include "image/build_image.hpp"
#include "image/interruption.hpp"
#include "tools/support/command_line.hpp"

namespace {

using namespace dravlin;
using namespace dravlin::image;

constexpr const char* description =
    "Compresses a raw kernel, or takes a prepared stream, and links the loader around it. Writes\n"
    "DIR/loader.bin, loader.elf, loader-linked.elf and loader.map: all of them, or none.";

// The exit statuses listed here are the ones main returns, so change them together.
constexpr const char* footer =
    "Numbers are decimal or, after 0x, hexadecimal.\n"
    "Exit status: 0 built, 1 refused or failed, 2 a mistake on the command line.";

// The parser writes straight into `options` through references, so that object must outlive the
// parse.
void add_options(CLI::App& app, ImageOptions& options) {
  // These defaults apply to options added afterwards: a repeated option takes its last value,
  // while KERNEL overrides this and rejects a second one.
  app.option_defaults()->take_last();
  app.add_option("KERNEL", options.kernel, "The raw kernel, entered at its first byte")
      ->type_name("")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.add_option("-o", options.output_dir, "The output folder (default build/image)")
      ->type_name("DIR");
  CLI::Option* const stream =
      app.add_option("--stream", options.stream,
                     "Embed this LZMA-alone stream as it is, in place of KERNEL")
          ->type_name("FILE");
  // A prepared stream states its own settings in its header, so giving one of these together with
  // --stream is a command-line mistake. That is why `stream` has to be added first.
  const auto setting = [&](const char* name, std::uint32_t& value, std::uint32_t least,
                           std::uint32_t most, const char* help) {
    return app.add_option(name, value, help)
        ->type_name("N")
        ->capture_default_str()
        ->transform(number(least, most))
        ->excludes(stream);
  };
  StreamSettings& settings = options.settings;
  setting("--lc", settings.lc, 0, 8, "Literal context bits, 0-8");
  setting("--lp", settings.lp, 0, 4, "Literal position bits, 0-4");
  setting("--pb", settings.pb, 0, 4, "Position bits, 0-4");
  setting("--dict-size", settings.dictionary_size, smallest_dictionary, UINT32_MAX,
          "The encoder's dictionary in bytes, 4096 or more");
  app.add_flag("--unchecked", options.unchecked,
               "Take a damaged stream, or a KERNEL that looks like an ELF, gzip or xz file (for\n"
               "tests: the image may not boot)");

  // Another loader than the one built beside this program: for its developers, so not in --help.
  app.option_defaults()->group("");
  // Options added from here on inherit the hidden group too, so one meant for --help belongs
  // above.
  app.add_option("--script", options.script);
  app.add_option("--archives", options.archives)->take_all();
  app.add_option("--archive-list", options.archive_list);

  // Runs within app.parse once the options are read, so what it throws reaches main as a
  // ParseError and gives status 2. KERNEL and --stream together are let through; report mentions
  // it.
  app.callback([&] {
    if (options.output_dir.empty()) throw CLI::ValidationError("-o needs a folder's name");
    if (options.kernel.empty() && options.stream.empty()) {
      throw CLI::ValidationError(
          "no kernel given: name the raw kernel, or a prepared stream with --stream FILE");
    }
  });
}

// The note goes to stderr, so stdout carries just the summary line. The image size printed is a
// sum: a loader of 6000 bytes and a stream of 2000 give 8000.
void report(const ImageOptions& options, const ImageSummary& summary) {
  if (!options.kernel.empty() && !options.stream.empty()) {
    std::fprintf(stderr, "dravlin-image: note: embedded %s as it is; %s is not compressed\n",
                 options.stream.c_str(), options.kernel.c_str());
  }
  std::printf("dravlin-image: %s: image %zu bytes (loader %zu, stream %zu",
              options.output_dir.c_str(), summary.loader_size + summary.stream_size,
              summary.loader_size, summary.stream_size);
  if (summary.kernel_size != 0) std::printf(" for a kernel of %zu", summary.kernel_size);
  std::printf(")\n");
}

}  // namespace

// The order of the handlers matters: CLI::Success derives from CLI::ParseError, which derives from
// std::exception. With the general one first, --help would be reported as a failure.
int main(int argc, char** argv) {
  ImageOptions options;
  CLI::App app(description, "./dravlin image");
  app.footer(footer);
  add_options(app, options);
  try {
    app.parse(argc, argv);
    // This must come before build_image, whose long steps look for the noted signal. Until here a
    // signal still has the action it had at the program's start.
    catch_interruptions();
    report(options, build_image(options));
    return 0;
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "dravlin-image: %s; see --help\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    // The exception has already unwound build_image, so its destructors have run before the signal
    // ends the program. The caller then sees a death by signal instead of status 1, whichever
    // error the interruption caused.
    die_if_interrupted();
    std::fprintf(stderr, "dravlin-image: %s\n", error.what());
    return 1;
  }
}
