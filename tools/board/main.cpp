// dravlin-board: runs a loader image on the emulated board and reports what happened.
#include <iostream>
#include <string>

#include "image/elf32.hpp"
#include "tools/board/board.hpp"
#include "tools/board/report.hpp"
#include "tools/support/command_line.hpp"
#include "tools/support/files.hpp"
#include "tools/support/words.hpp"

namespace {

using namespace dravlin;
using namespace dravlin::board;

constexpr const char* description =
    R"(Runs IMAGE on an emulated big-endian MIPS32r2 board: RAM from physical 0, the UART at 0x18020000,
and a previous boot stage that enters the image at its first byte. The run ends at the hand-off
(the pc reaches 0x80060000 after the loader has run in its link range), a halt (a branch to
itself), a memory-guard violation (--trace), an exception, or the instruction budget.)";

// Restates the keys that json_report writes and the codes that exit_status returns, so a change to
// either needs one here.
constexpr const char* footer =
    R"(Numbers are decimal or, after 0x, hexadecimal. Registers without an option start as 0x5eedNNNN,
with NN the register's number.

JSON fields: outcome ("handed-off", "halted", "violation", "exception", "budget"; "violation"
whenever the loader broke a rule), ended (how the run stopped), detail, console (the exact bytes
as code points U+0000-U+00FF), instructions (from entry to the end, the kernel's first one not
included), registers (zero ... ra, pc, status, config, cause as "0x%08x"; at the kernel's first
instruction after a hand-off), violations (sentences), seconds (of emulation), memory_map
(each region as [begin, end) of virtual addresses); with --trace: trace (in order; cache
passes of D-then-I line pairs folded into {"what": "cache-pass", "first", "last", "lines"}),
trace_entries, and with --full-trace trace_full; with --continue: kernel {outcome, detail,
instructions, console_from, console, registers}.

Exit status: 0 handed off, 2 halted, 3 violation, 4 exception, 5 budget, 1 the board could not
run or report (bad option, unreadable or unloadable image, unwritable output). With --continue,
the kernel's violation is 3 and its exception 4; a kernel that halts or uses up the budget is 0.)";

// CLI11 keeps references to these members and writes them during the parse, so the object must
// stay in place until then. An empty symbols, dump or values means that the option was not given,
// which is how run() reads it.
struct Options {
  BoardConfig config;
  ReportOptions report;
  std::string image, symbols, dump;
  std::vector<std::string> values;
  bool json = false;
  bool console = false;
};

void add_options(CLI::App& app, Options& options) {
  BoardConfig& config = options.config;
  const auto numeric = [&](const std::string& name, auto& value, std::uint64_t most,
                           const std::string& help) {
    app.add_option(name, value, help)->type_name("N")->transform(number(0, most));
  };
  // The callback outlives this call, so it copies `chosen`, a parameter, and refers only to the
  // config. It runs as soon as its flag is parsed: of --raw and --elf, the later on the command
  // line wins. Run after the parse, the callbacks would follow the order of definition, and --elf
  // would win every time.
  const auto form = [&](const char* name, ImageForm chosen, const char* help) {
    app.add_flag_callback(
           name, [&config, chosen] { config.form = chosen; }, help)
        ->trigger_on_parse();
  };
  app.add_option("IMAGE", options.image,
                 "A raw image, or an ELF file loaded by its program headers")
      ->type_name("")
      ->required();
  // Holds for the options added from here on, not for IMAGE above: --ram 32 --ram 128 gives 128
  // instead of an error.
  app.option_defaults()->take_last();
  numeric("--load-address", config.load_address, UINT32_MAX,
          "Where a raw image is loaded (default 0x80060000; KSEG0 or KSEG1)");
  form("--raw", ImageForm::raw, "IMAGE is raw (default: unless it starts with the ELF magic)");
  form("--elf", ImageForm::elf, "IMAGE is an ELF file");
  numeric("--ram", config.ram_mib, most_ram_mib, "RAM size in MiB (default 64)");
  for (unsigned n = 0; n < 4; ++n) {
    numeric("--a" + std::to_string(n), config.arguments[n], UINT32_MAX,
            "Argument register at entry (default " + hex(default_arguments[n]) + ")");
  }
  numeric("--status", config.status, UINT32_MAX,
          "Status at entry (default 0x0040ff1f: BEV, IM7-0, KSU, ERL, EXL, IE)");
  numeric("--config", config.config, UINT32_MAX, "Config at entry (default 0x80008482: K0 = 2)");
  numeric("--budget", config.budget, UINT64_MAX,
          "Stop after N instructions (default " + std::to_string(default_budget) + ")");
  numeric("--thre-busy", config.thre_busy_loads, 1'000'000,
          "LSR loads that see THRE clear after each THR store (default 1)");
  app.add_option("--symbols", options.symbols,
                 "The image's loader-linked.elf, for its link-time values")
      ->type_name("FILE");
  // Each --value takes one argument; otherwise this list option would also swallow an IMAGE that
  // follows it. take_all replaces the take_last default, so that repeated options add up instead
  // of leaving only the last.
  app.add_option("--value", options.values,
                 "One link-time value by hand: startup, boot_main, stream_start,\n"
                 "image_end, static_data_start, static_data_end or stack_top")
      ->type_name("NAME=N")
      ->allow_extra_args(false)
      ->take_all();
  app.add_flag("--trace", config.trace,
               "Record cache operations, barriers and CP0 writes; guard memory");
  // Sets only the report's flag; run() then switches the recording on.
  app.add_flag("--full-trace", options.report.full_trace, "As --trace, and list every entry");
  app.add_flag("--json", options.json, "One JSON object instead of the text report");
  app.add_flag("--console", options.console, "The console as a terminal shows it, then a summary");
  app.add_option("--dump-kernel", options.dump, "Write the kernel_size bytes at 0x80060000 to FILE")
      ->type_name("FILE");
  app.add_flag("--continue", config.continue_after_hand_off,
               "After the hand-off, let the kernel run");
}

// Stores one NAME=N, so image_end=0x80061000 sets image_end. Without an equals sign, `equals` is
// npos and npos + 1 wraps to 0, so the whole text serves as both name and number; no symbol's name
// is a number, and the check below refuses it. 0x100000000 is refused too, before the cast could
// cut it to 0.
void set_value(LinkValues& link, const std::string& assignment) {
  const auto equals = assignment.find('=');
  auto* const slot = link.find(assignment.substr(0, equals));
  const auto value = parse_number(assignment.substr(equals + 1));
  if (!slot || !value || *value > UINT32_MAX) {
    throw BoardError("--value '" + assignment +
                     "' is not a link-time value's NAME=N with a 32-bit number; see --help");
  }
  *slot = static_cast<std::uint32_t>(*value);
}

int run(Options& options) {
  BoardConfig& config = options.config;
  config.trace |= options.report.full_trace;
  config.capture_kernel = !options.dump.empty();
  // The symbols come first, so that a --value given as well overrides what the file says. The code
  // read from that file stays in `link`, and resolve_memory_map still compares it with the image.
  if (!options.symbols.empty()) config.link = read_link_values(options.symbols);
  for (const std::string& assignment : options.values) set_value(config.link, assignment);
  config.image = read_file(options.image, image::largest_elf_file);
  // An image that fills the limit to the last byte is refused as well.
  if (config.image.size() == image::largest_elf_file) {
    throw BoardError(options.image + " is too large to be an image: give loader.bin or loader.elf");
  }

  const BoardResult result = run_board(config);
  if (config.capture_kernel) {
    // Only a hand-off makes an unknown size an error, and the throw then skips both the dump and
    // the report. After any other ending the file is still written, with whatever result.kernel
    // holds.
    if (result.ended == Outcome::handed_off && !result.kernel_size) {
      throw BoardError(
          "cannot dump the kernel, because its size is not where the file's length puts it: give "
          "the build's loader-linked.elf with --symbols");
    }
    write_file(options.dump, result.kernel);
  }
  // With both flags given, --console wins over --json.
  print(options.console ? console_report(result)
        : options.json  ? json_report(result, options.report)
                        : text_report(result, options.report));
  return exit_status(result);
}

}  // namespace

// The handlers go from the special to the general. CLI::Success, thrown for --help, is itself a
// ParseError, so it must be caught first to print the help and exit with 0. ParseError is in turn
// a std::exception. Bad options return 1, as the footer promises, and not the code CLI11 would
// choose in app.exit().
int main(int argc, char** argv) {
  Options options;
  CLI::App app(description, "dravlin-board");
  app.footer(footer);
  add_options(app, options);
  try {
    app.parse(argc, argv);
    return run(options);
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::cerr << "dravlin-board: " << error.what() << "; see --help\n";
  } catch (const std::exception& error) {
    std::cerr << "dravlin-board: " << error.what() << "\n";
  }
  return 1;
}
