/*
 * Turns the command line into an ImageOptions, or throws UsageError with a message for the person
 * at the terminal. parse_options walks the arguments once with an index that its helpers share:
 * option_value moves it onto an option's value, and numeric_option adds number parsing and an
 * upper limit on top. Whether the inputs are complete and fit together is judged after the walk,
 * so the order of the options does not matter for that.
 */
#include "image/options.hpp"

#include <charconv>
#include <fstream>
#include <limits>

#include "image/image_error.hpp"

namespace dravlin::image {

// from_chars does the strict part: it takes no sign or leading space, reports overflow, and
// returns where it stopped, so 1x fails because the end is not reached. 010 is decimal ten, not
// octal eight.
std::optional<std::uint64_t> parse_number(const std::string& text, std::uint64_t limit) {
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  // A bare 0x is refused here, as nothing is left once the prefix is removed.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

std::string usage_text() {
  return "usage: dravlin-image KERNEL [-o DIR] [--lc N --lp N --pb N] [--dict-size BYTES]\n"
         "                    --script LOADER.LD (--archives ARCHIVE... | --archive-list FILE)\n"
         "       dravlin-image --stream FILE [-o DIR]\n"
         "                    --script LOADER.LD (--archives ARCHIVE... | --archive-list FILE)\n"
         "\n"
         "Compresses KERNEL into an LZMA-alone stream (lc 1, lp 2, pb 2 and an 8 MiB dictionary\n"
         "field unless given), or takes a prepared stream as it is with --stream, links the\n"
         "loader with it and writes DIR/loader.bin, DIR/loader.elf, DIR/loader-linked.elf and\n"
         "DIR/loader.map (DIR defaults to build/image). --archive-list names a file that lists\n"
         "the loader's archives one per line, as the loader build writes loader-archives.txt.\n";
}

namespace {

// The value of option `name` at args[i + 1]; advances i past it.
std::string option_value(std::span<const char* const> args, std::size_t& i) {
  // Any following argument counts as the value, even one that starts with a dash, so -o -dash
  // names a folder and --lc -1 reaches the number check.
  const std::string name = args[i];
  if (i + 1 >= args.size()) throw UsageError(name + " needs a value; see --help");
  return args[++i];
}

std::uint32_t numeric_option(std::span<const char* const> args, std::size_t& i, std::uint64_t limit,
                             const char* expected) {
  // Taken before option_value moves i on to the value, as the message below needs the option's
  // name.
  const std::string name = args[i];
  const std::string text = option_value(args, i);
  const auto value = parse_number(text, limit);
  if (!value) {
    throw UsageError(name + " '" + text + "' is not valid: give " + expected);
  }
  // Narrowing loses nothing as long as callers pass a limit of at most 0xffffffff.
  return static_cast<std::uint32_t>(*value);
}

// Adds the archives named in a list file, one per line, blank lines skipped.
void add_listed_archives(const std::string& list, std::vector<std::filesystem::path>& archives) {
  std::ifstream file(list);
  if (!file) {
    throw UsageError("cannot read the archive list " + list +
                     ": build the loader first (its build writes loader-archives.txt)");
  }
  for (std::string line; std::getline(file, line);) {
    // Names go in as written; a relative one is not resolved against the list's folder.
    if (!line.empty()) archives.emplace_back(line);
  }
}

}  // namespace

ImageOptions parse_options(std::span<const char* const> args) {
  ImageOptions options;
  // Set by the option itself, not by its value, so a setting given at its default still conflicts
  // with --stream.
  bool settings_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      // Returns before the completeness checks, so --help works without a kernel, script or
      // archives.
      return options;
    } else if (arg == "-o") {
      options.output_dir = option_value(args, i);
      if (options.output_dir.empty()) throw UsageError("-o needs a directory name");
    } else if (arg == "--lc") {
      options.settings.lc = numeric_option(args, i, 8, "a number from 0 to 8");
      settings_given = true;
    } else if (arg == "--lp") {
      options.settings.lp = numeric_option(args, i, 4, "a number from 0 to 4");
      settings_given = true;
    } else if (arg == "--pb") {
      options.settings.pb = numeric_option(args, i, 4, "a number from 0 to 4");
      settings_given = true;
    } else if (arg == "--dict-size") {
      const auto size = numeric_option(args, i, std::numeric_limits<std::uint32_t>::max(),
                                       "a byte count from 4096 to 0xffffffff");
      // The lower bound needs its own test, because numeric_option checks only an upper one: 4095
      // passes there and stops here.
      if (size < kSmallestDictionary) {
        throw UsageError("--dict-size " + std::to_string(size) +
                         " is below the encoders' smallest dictionary: give 4096 or more, or "
                         "prepare such a stream yourself and embed it with --stream");
      }
      options.settings.dictionary_size = size;
      settings_given = true;
    } else if (arg == "--stream") {
      options.stream = option_value(args, i);
    } else if (arg == "--script") {
      options.script = option_value(args, i);
    } else if (arg == "--archives") {
      // Takes names up to the next argument that begins with a dash, so a kernel placed straight
      // after the archives would be taken for one of them. Empty arguments are passed over.
      while (i + 1 < args.size() && args[i + 1][0] != '-') {
        if (args[i + 1][0] != '\0') options.archives.emplace_back(args[i + 1]);
        ++i;
      }
    } else if (arg == "--archive-list") {
      add_listed_archives(option_value(args, i), options.archives);
    } else if (arg.starts_with("-")) {
      throw UsageError("unknown option '" + arg + "'; see --help");
    } else if (options.kernel.empty()) {
      options.kernel = arg;
    } else {
      throw UsageError("more than one kernel given ('" + options.kernel.string() + "' and '" + arg +
                       "'): give exactly one");
    }
  }

  if (options.kernel.empty() && options.stream.empty()) {
    throw UsageError(
        "no kernel given: name the raw kernel image, or a prepared stream with "
        "--stream FILE");
  }
  if (!options.stream.empty() && settings_given) {
    throw UsageError(
        "--lc, --lp, --pb and --dict-size set the compression, and --stream "
        "embeds a stream without compressing: give one or the other");
  }
  if (options.script.empty()) {
    throw UsageError(
        "no linker script given: add --script boot/loader.ld (./dravlin image "
        "supplies it)");
  }
  if (options.archives.empty()) {
    throw UsageError(
        "no loader archives given: add --archives with the loader's static archives, or "
        "--archive-list with the loader build's loader-archives.txt (./dravlin image "
        "supplies them)");
  }
  return options;
}

}  // namespace dravlin::image
