// dravlin-board: runs a loader image on the emulated board and reports what happened.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/board/board.hpp"
#include "tools/board/report.hpp"

namespace {

using namespace dravlin::board;

constexpr const char* usage_text = R"(usage: dravlin-board IMAGE [options]

Runs IMAGE (a raw loader image, or an ELF file loaded by its program headers) on an emulated
big-endian MIPS32r2 board: RAM from physical 0, the UART at 0x18020000, and a previous boot stage
that enters the image at its first byte. The run ends at the hand-off (the pc reaches 0x80060000
after the loader has run in its link range), a halt (a branch to itself), a memory-guard
violation (--trace), an exception, or the instruction budget.

options:
  --load-address A   where a raw image is loaded (default 0x80060000; KSEG0 or KSEG1)
  --raw | --elf      the image's form (default: ELF when the file starts with the ELF magic)
  --ram MIB          RAM size in MiB (default 64)
  --a0 V ... --a3 V  argument registers at entry (default 0xa0a0a0a0 ... 0xa3a3a3a3); the other
                     registers start as 0x5eedNNNN with NN the register number
  --status V         CP0 Status at entry (default 0x0040ff1f: BEV, IM7-0, KSU, ERL, EXL, IE)
  --config V         CP0 Config at entry (default the processor's, 0x80008482: K0 = 2)
  --budget N         stop after N instructions (default 4000000000)
  --thre-busy N      LSR loads that see THRE clear after each THR store (default 1)
  --symbols FILE     the linked loader (loader-linked.elf): link-time values from its symbols
  --value NAME=V     one link-time value by hand: startup, boot_main, stream_start, image_end,
                     static_data_start, static_data_end or stack_top
  --trace            record cache operations, sync, ehb and CP0 writes, and guard memory
  --full-trace       as --trace, and list every entry instead of the compact runs
  --json             one JSON object on standard output instead of the text report
  --console          the serial console as a terminal shows it, then a one-line summary
  --dump-kernel FILE write the kernel output area (0x80060000, kernel_size bytes) at the hand-off
  --continue         after the hand-off, let the kernel run until it halts (or the budget ends)
  -h, --help         this text

JSON fields: outcome ("handed-off", "halted", "violation", "exception", "budget"; "violation"
whenever a violation was recorded), ended (how the run stopped), detail, console (the exact bytes
as code points U+0000-U+00FF), instructions (from entry to the end, the kernel's first one not
included), registers (zero ... ra, pc, status, config, cause as "0x%08x"; at the kernel's first
instruction after a hand-off), violations (sentences), seconds (of emulation), memory_map
(each region as [begin, end) of virtual addresses); with --trace: trace (in order; cache
passes of D-then-I line pairs folded into {"what": "cache-pass", "first", "last", "lines"}),
trace_entries, and with --full-trace trace_full; with --continue: kernel {outcome, detail,
instructions, console_from, console, registers}.

exit status: 0 handed off, 2 halted, 3 violation, 4 exception, 5 budget, 1 the board could not
run (bad option, unreadable or unloadable image).
)";

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "dravlin-board: " << message << "\n(run dravlin-board --help for the options)\n";
  std::exit(1);
}

std::uint64_t number(std::string_view option, const std::string& text, std::uint64_t max) {
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used, 0);
    if (used == text.size() && value <= max) return value;
  } catch (const std::exception&) {
  }
  fail(std::string(option) + " needs a number up to " + std::to_string(max) + ", not '" + text +
       "'");
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), {}};
}

void set_value(LinkValues& values, const std::string& assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string::npos) fail("--value needs NAME=V, not '" + assignment + "'");
  const std::string name = assignment.substr(0, equals);
  const auto value =
      static_cast<std::uint32_t>(number("--value", assignment.substr(equals + 1), 0xffffffff));
  std::optional<std::uint32_t>* slot = name == "startup"             ? &values.startup
                                       : name == "boot_main"         ? &values.boot_main
                                       : name == "stream_start"      ? &values.stream_start
                                       : name == "image_end"         ? &values.image_end
                                       : name == "static_data_start" ? &values.static_data_start
                                       : name == "static_data_end"   ? &values.static_data_end
                                       : name == "stack_top"         ? &values.stack_top
                                                                     : nullptr;
  if (!slot) fail("--value does not know the link-time value '" + name + "'");
  *slot = value;
}

// What a user at the serial line sees, then how the run ended in one line.
std::string console_view(const BoardResult& result) {
  std::string out = result.console;
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += std::string("-- ") + outcome_name(result.outcome) + ": " +
         std::to_string(result.kernel.size()) + " bytes decoded, " +
         std::to_string(result.instructions) + " instructions to the hand-off";
  if (result.kernel_ran) {
    out += std::string(", then the kernel ") + outcome_name(result.kernel_outcome) + " after " +
           std::to_string(result.kernel_instructions) + " instructions";
  }
  for (const std::string& sentence : result.violations) out += "\n-- violation: " + sentence;
  return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  BoardConfig config;
  std::string image_path;
  std::string symbols_path;
  std::string dump_path;
  std::vector<std::string> values;
  bool json = false;
  bool console_only = false;
  ReportOptions report;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) fail(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::cout << usage_text;
      return 0;
    } else if (arg == "--load-address") {
      config.load_address = static_cast<std::uint32_t>(number(arg, next(), 0xffffffff));
    } else if (arg == "--raw") {
      config.form = ImageForm::raw;
    } else if (arg == "--elf") {
      config.form = ImageForm::elf;
    } else if (arg == "--ram") {
      config.ram_mib = static_cast<std::uint32_t>(number(arg, next(), 384));
    } else if (arg.size() == 4 && arg.substr(0, 3) == "--a" && arg[3] >= '0' && arg[3] <= '3') {
      config.arguments[arg[3] - '0'] = static_cast<std::uint32_t>(number(arg, next(), 0xffffffff));
    } else if (arg == "--status") {
      config.status = static_cast<std::uint32_t>(number(arg, next(), 0xffffffff));
    } else if (arg == "--config") {
      config.config = static_cast<std::uint32_t>(number(arg, next(), 0xffffffff));
    } else if (arg == "--budget") {
      config.budget = number(arg, next(), ~std::uint64_t{0});
    } else if (arg == "--thre-busy") {
      config.thre_busy_loads = static_cast<std::uint32_t>(number(arg, next(), 1000000));
    } else if (arg == "--symbols") {
      symbols_path = next();
    } else if (arg == "--value") {
      values.push_back(next());
    } else if (arg == "--trace") {
      config.trace = true;
    } else if (arg == "--full-trace") {
      config.trace = true;
      report.full_trace = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--console") {
      console_only = true;
      config.capture_kernel = true;
    } else if (arg == "--dump-kernel") {
      dump_path = next();
      config.capture_kernel = true;
    } else if (arg == "--continue") {
      config.continue_after_hand_off = true;
    } else if (arg.starts_with("-")) {
      fail("unknown option " + std::string(arg));
    } else if (image_path.empty()) {
      image_path = arg;
    } else {
      fail("only one IMAGE, but got '" + image_path + "' and '" + std::string(arg) + "'");
    }
  }
  if (image_path.empty()) fail("no IMAGE given");

  try {
    if (!symbols_path.empty()) config.link = read_link_values(symbols_path);
    for (const std::string& assignment : values) set_value(config.link, assignment);
    config.image = read_file(image_path);
    const BoardResult result = run_board(config);
    if (!dump_path.empty()) {
      std::ofstream dump(dump_path, std::ios::binary);
      dump.write(reinterpret_cast<const char*>(result.kernel.data()),
                 static_cast<std::streamsize>(result.kernel.size()));
      if (!dump) fail("cannot write " + dump_path);
    }
    if (console_only) {
      std::cout << console_view(result);
    } else {
      std::cout << (json ? json_report(result, report) : text_report(result, report));
    }
    return exit_status(result.outcome);
  } catch (const BoardError& e) {
    fail(e.what());
  }
}
