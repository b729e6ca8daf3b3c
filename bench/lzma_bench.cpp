// Decoding speed of the loader's decode_stream (host build) against liblzma, on the same
// LZMA-alone streams, whole input in memory and a preallocated output. Prints Google
// Benchmark's table, then for each payload the MB/s (10^6 decoded bytes per second, median of
// the shuffled repetitions) of both and "decoder/liblzma <payload>: <ratio>".
//
//   lzma_bench [--cache DIR] [Google Benchmark flags]
//
// The compressed streams (lc 1, lp 2, pb 2, 8 MiB dictionary, as the reference kernel) take a
// while to make, so they are kept in DIR (default: bench-cache beside the program).
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/payloads.hpp"
#include "lzma/host/decode_buffers.hpp"
#include "lzma/statics.hpp"
#include "lzma/stream_header.hpp"
#include "lzma/workspace.hpp"

namespace {

// The input is filled in first and the stream later. The registered benchmarks keep pointers to
// these objects, so the vector that holds them must neither grow nor move until the last run is
// over.
struct Payload {
  std::string name;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> stream;  // LZMA-alone, the true size in the header, no end marker
};

// The encoder, the header byte and the liblzma decoder take their settings from here.
// decode_with_liblzma skips the header, so it depends on these values matching the stream.
constexpr std::uint32_t lc = 1, lp = 2, pb = 2;
constexpr std::uint32_t dictionary = 8u << 20;

// The exclusive or comes before the multiplication, and the product wraps modulo 2^64, which
// unsigned arithmetic defines. The result is part of the cache file's name, so a change here makes
// every payload compress again.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

// Encoder and decoder share these options. The preset supplies the match finder and search limits,
// and the assignments after it replace only what the stream format needs fixed.
lzma_options_lzma reference_options() {
  lzma_options_lzma options;
  // lzma_lzma_preset returns true on failure.
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("liblzma has no preset 6");
  options.lc = lc;
  options.lp = lp;
  options.pb = pb;
  options.dict_size = dictionary;
  // With no extension flag set the encoder writes no end marker, so a decoder has to learn the
  // size from elsewhere.
  options.ext_flags = 0;
  return options;
}

// Builds the 13-byte LZMA-alone header by hand and lets the raw encoder append the compressed
// data, because a raw stream carries no header of its own.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input) {
  lzma_options_lzma options = reference_options();
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The properties byte packs the three settings: (2 * 5 + 2) * 9 + 1 = 109, or 0x6d.
  std::vector<std::uint8_t> stream = {static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc)};
  // Low byte first: 8 MiB is 0x00800000 and is stored as 00 00 80 00.
  for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(dictionary >> (8 * i)));
  const std::uint64_t size = input.size();
  for (int i = 0; i < 8; ++i) stream.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  // It starts at 13, so the encoder writes behind the header, and it ends as the total length, to
  // which the buffer is cut.
  std::size_t written = stream.size();
  // Incompressible input grows a little, hence the sixteenth and the 4096 bytes on top. If that
  // were too little, the encoder would return an error and not LZMA_OK.
  stream.resize(written + input.size() + input.size() / 16 + 4096);
  const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(),
                                              stream.data(), &written, stream.size());
  if (ret != LZMA_OK) throw std::runtime_error("liblzma could not compress a payload");
  stream.resize(written);
  return stream;
}

// A file already in the cache is returned as it is. Each benchmark compares its first decoded
// output with the payload before timing, so a stream that does not fit shows up there.
std::vector<std::uint8_t> cached_stream(const std::vector<std::uint8_t>& input,
                                        const std::filesystem::path& cache,
                                        const std::string& name) {
  // Sixteen hexadecimal digits and the terminating null.
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(fnv1a(input)));
  const std::filesystem::path path = cache / (name + "-" + key + ".lzma");
  if (std::ifstream file(path, std::ios::binary); file) {
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::cerr << "compressing the " << name << " payload (kept in " << path << ")\n";
  std::vector<std::uint8_t> stream = compress(input);
  // An ofstream creates no folders, so this has to come before the write.
  std::filesystem::create_directories(cache);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()),
             static_cast<std::streamsize>(stream.size()));
  return stream;
}

// One run of the loader's decoder, as boot_main drives it.
DecodeVerdict decode_with_loader(const Payload& p, std::vector<std::uint8_t>& output,
                                 std::vector<std::uint32_t>& workspace) {
  // The loader takes its input from globals, so both are set again for each run, before the header
  // is read.
  stream_cursor = p.stream.data();
  stream_remaining = static_cast<std::uint32_t>(p.stream.size());
  // A rejected header is reported as a data error, which leaves callers one verdict to compare
  // with success.
  if (read_stream_header() != HeaderVerdict::accepted) return DecodeVerdict::data_error;
  return decode_stream_into(output, workspace);
}

bool decode_with_liblzma(const Payload& p, std::vector<std::uint8_t>& output) {
  lzma_options_lzma options = reference_options();
  // The stream has no end marker, so this size tells the raw decoder where to stop.
  lzma_set_ext_size(options, p.input.size());
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Input starts behind the 13 header bytes, which the raw decoder would otherwise take for
  // compressed data.
  std::size_t in_pos = 13, out_pos = 0;
  const lzma_ret ret =
      lzma_raw_buffer_decode(filters, nullptr, p.stream.data(), &in_pos, p.stream.size(),
                             output.data(), &out_pos, output.size());
  return ret == LZMA_OK && out_pos == p.input.size();
}

// The first decode is untimed: it proves the output right and touches the buffers, which the timed
// runs then reuse without allocating.
void bench_decoder(benchmark::State& state, const Payload* p) {
  std::vector<std::uint8_t> output(p->input.size());
  std::vector<std::uint32_t> workspace(lzma_cells::workspace_cells(lc, lp));
  if (decode_with_loader(*p, output, workspace) != DecodeVerdict::success || output != p->input) {
    state.SkipWithError("decode_stream did not reproduce the payload");
    return;
  }
  for (auto _ : state) {
    // These two calls keep the compiler from dropping a decode whose output nobody reads.
    benchmark::DoNotOptimize(decode_with_loader(*p, output, workspace));
    benchmark::ClobberMemory();
  }
  // The library divides this total by the measured time to give the bytes_per_second counter that
  // SummaryReporter collects. Two iterations count 31,844,810 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->input.size()));
}

// Follows the same steps as bench_decoder. The timed call includes filling in the options and
// liblzma's own decoder setup.
void bench_liblzma(benchmark::State& state, const Payload* p) {
  std::vector<std::uint8_t> output(p->input.size());
  if (!decode_with_liblzma(*p, output) || output != p->input) {
    state.SkipWithError("liblzma did not reproduce the payload");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_with_liblzma(*p, output));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->input.size()));
}

// Keeps each benchmark's median throughput (bytes per second) over its repetitions for the
// summary; the console shows the aggregates only.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median;
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> aggregates;
    for (const Run& run : runs) {
      // Single repetitions are dropped here, and a group that holds nothing else is not passed on
      // to the console.
      if (run.run_type != Run::RT_Aggregate) continue;
      aggregates.push_back(run);
      if (run.aggregate_name == "median" && run.counters.count("bytes_per_second")) {
        // The function name is the registered one, such as "decoder/mips_code", without the
        // iteration and repetition suffixes, so main can look it up by the same string.
        median[run.run_name.function_name] = run.counters.at("bytes_per_second").value;
      }
    }
    if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
  }
};

}  // namespace

int main(int argc, char** argv) try {
  std::filesystem::path cache = std::filesystem::path(argv[0]).parent_path() / "bench-cache";
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    // A final --cache with no folder after it falls through to the library's arguments.
    if (std::string(argv[i]) == "--cache" && i + 1 < argc) {
      cache = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  // Repetitions of the four benchmarks run shuffled, so that a slow spell of the machine does
  // not fall on one decoder only.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // It goes directly behind the program name, ahead of the user's flags, so that a later flag of
  // the same name overrides it.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  std::vector<Payload> payloads;
  payloads.push_back({"mips_code", mips_code_payload(), {}});
  payloads.push_back({"mixed", mixed_payload(), {}});
  for (Payload& p : payloads) {
    p.stream = cached_stream(p.input, cache, p.name);
    std::printf("payload %s: %zu bytes, stream %zu bytes (%.2f:1)\n", p.name.c_str(),
                p.input.size(), p.stream.size(),
                static_cast<double>(p.input.size()) / static_cast<double>(p.stream.size()));
  }
  // Registration waits until every stream is in place, because &p is kept and used only when the
  // benchmarks run.
  for (const Payload& p : payloads) {
    using Bench = void (*)(benchmark::State&, const Payload*);
    for (auto [kind, fn] :
         {std::pair<const char*, Bench>{"decoder", bench_decoder}, {"liblzma", bench_liblzma}}) {
      // A fixed iteration count stops the library from searching for one. The summary's "median of
      // 15" repeats the repetition count and has to change with it.
      benchmark::RegisterBenchmark((std::string(kind) + "/" + p.name).c_str(), fn, &p)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2)
          ->Repetitions(15);
    }
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (const Payload& p : payloads) {
    // Indexing the map yields 0 for a benchmark that was filtered out or failed. Such a payload is
    // skipped, which also avoids a division by zero.
    const double ours = reporter.median["decoder/" + p.name];
    const double theirs = reporter.median["liblzma/" + p.name];
    if (ours == 0 || theirs == 0) continue;
    std::printf("decoder %s: %.1f MB/s (median of 15)\n", p.name.c_str(), ours / 1e6);
    std::printf("liblzma %s: %.1f MB/s (median of 15)\n", p.name.c_str(), theirs / 1e6);
    std::printf("decoder/liblzma %s: %.2f\n", p.name.c_str(), ours / theirs);
  }
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "lzma_bench: %s\n", error.what());
  return 1;
}
