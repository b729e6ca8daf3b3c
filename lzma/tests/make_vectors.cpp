// Build-time tool (native, links liblzma): writes the differential test vectors that the unit
// tests decode, natively and under qemu-mips alike. For every sample input and a set of
// settings it writes NAME.in and NAME.SETTINGS.lzma, and lists "stream input" pairs in
// vectors.txt.
//
//   make_vectors OUTPUT_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>

#include "lzma/tests/encoders.hpp"
#include "lzma/tests/sample_inputs.hpp"
#include "tools/support/files.hpp"

namespace {

struct Encoding {
  StreamSettings settings;
  bool lzma_alone;  // liblzma refuses lc + lp above 4
};

std::string label(const Encoding& e) {
  return std::string(e.lzma_alone ? "sdk" : "xz") + "_lc" + std::to_string(e.settings.lc) + "_lp" +
         std::to_string(e.settings.lp) + "_pb" + std::to_string(e.settings.pb) +
         (e.settings.end_marker ? "_eos" : "");
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: make_vectors OUTPUT_DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  std::vector<Encoding> full;
  for (bool eos : {false, true}) {
    for (auto [lc, lp, pb] : {std::tuple{3u, 0u, 2u},
                              {0u, 0u, 0u},
                              {1u, 2u, 2u},
                              {4u, 0u, 4u},
                              {0u, 4u, 1u},
                              {2u, 1u, 3u}}) {
      full.push_back({{lc, lp, pb, eos}, false});
    }
    for (auto [lc, lp, pb] :
         {std::tuple{8u, 4u, 4u}, {5u, 0u, 2u}, {8u, 0u, 0u}, {3u, 4u, 2u}, {6u, 3u, 1u}}) {
      full.push_back({{lc, lp, pb, eos}, true});
    }
  }
  // Large inputs get a few settings only, to keep the build and the tests quick.
  const std::vector<Encoding> few = {
      {{1, 2, 2, false}, false}, {{3, 0, 2, true}, false}, {{8, 4, 4, false}, true}};

  std::ofstream list(dir / "vectors.txt");
  for (const SampleInput& input : sample_inputs()) {
    const std::string input_name = input.name + ".in";
    dravlin::write_file(dir / input_name, input.bytes);
    for (const Encoding& e : input.bytes.size() > 100000 ? few : full) {
      const std::string stream_name = input.name + "." + label(e) + ".lzma";
      dravlin::write_file(dir / stream_name, e.lzma_alone
                                                 ? lzma_alone_encode(input.bytes, e.settings)
                                                 : liblzma_encode(input.bytes, e.settings));
      list << stream_name << ' ' << input_name << '\n';
    }
  }
  if (!list) throw std::runtime_error("cannot write vectors.txt");
  return 0;
} catch (const std::exception& error) {
  std::cerr << "make_vectors: " << error.what() << '\n';
  return 1;
}
