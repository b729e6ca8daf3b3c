/*
 * Builds both payloads from the MIPS libraries installed on the machine. The mixed payload starts
 * from the code payload and interleaves pieces of it with generated text, random bytes and zeros,
 * so both fail when the libraries are too small. Sorted paths and fixed seeds make repeated runs
 * on one installation give the same bytes, which lzma_bench relies on to find its cached streams.
 * Both overshoot the target and are then cut to payload_size.
 */
#include "bench/payloads.hpp"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "tools/support/files.hpp"

namespace fs = std::filesystem;

namespace {

const char* const library_dirs[] = {"/usr/mips-linux-gnu/lib",
                                    "/usr/lib/gcc-cross/mips-linux-gnu/12"};

// Big-endian MIPS ELF (the gcc-cross folder also holds host programs and plugins).
bool is_mips_elf(const std::vector<std::uint8_t>& bytes) {
  // Byte 5 is the data encoding, where 2 means big-endian, and bytes 18 and 19 hold the machine
  // number, 8 for MIPS. The size test keeps index 19 in range.
  return bytes.size() > 20 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F' && bytes[5] == 2 && bytes[18] == 0 && bytes[19] == 8;
}

bool is_archive(const std::vector<std::uint8_t>& bytes) {
  static const std::string magic = "!<arch>\n";
  // The size test comes first so that the comparison cannot read past a short file.
  return bytes.size() > magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The library files of one kind, each real file once, in a fixed order.
std::vector<fs::path> libraries(bool shared) {
  // Holds resolved paths, so a library reached through several symbolic links, or from both
  // folders, is taken once.
  std::set<fs::path> seen;
  std::vector<fs::path> found;
  for (const char* dir : library_dirs) {
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path());
    // Directory iteration has no specified order, and the payload's bytes depend on it.
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
      const std::string file = name.filename().string();
      // Matches anywhere in the name, so that versioned names such as libm.so.6 count as shared.
      const bool is_shared = file.find(".so") != std::string::npos;
      const bool is_static = file.size() > 2 && file.ends_with(".a");
      // A dangling link is not a regular file and is dropped here, before canonical would throw on
      // it.
      if (!(shared ? is_shared : is_static) || !fs::is_regular_file(name)) continue;
      const fs::path real = fs::canonical(name);
      if (seen.insert(real).second) found.push_back(real);
    }
  }
  return found;
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Prose-like text from a vocabulary of made-up words, in lines like a script or a log.
std::string text(std::mt19937& generator, std::size_t size) {
  // Built on first use from a generator of its own, so it takes no draws from the caller's. Words
  // have 2 to 10 letters.
  static std::vector<std::string> vocabulary;
  if (vocabulary.empty()) {
    std::mt19937 words(99);
    for (int i = 0; i < 4000; ++i) {
      std::string word;
      const int length = 2 + static_cast<int>(words() % 9);
      for (int j = 0; j < length; ++j) word += static_cast<char>('a' + words() % 26);
      vocabulary.push_back(word);
    }
  }
  std::string out;
  while (out.size() < size) {
    // Zipf-like: low indices far more often.
    const double u = std::uniform_real_distribution<double>(0, 1)(generator);
    // Cubing favours the front of the list: u = 0.5 gives index 500 of 4000, so half the words
    // come from the first 500. As u stays below 1, the index stays in range.
    out += vocabulary[static_cast<std::size_t>(vocabulary.size() * u * u * u)];
    const auto r = generator() % 12;
    out += r == 0 ? "\n" : r == 1 ? " = " : r == 2 ? "/" : " ";
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> mips_code_payload() {
  std::vector<std::uint8_t> out;
  for (bool shared : {true, false}) {
    for (const fs::path& path : libraries(shared)) {
      const auto bytes = dravlin::read_file(path);
      // The contents decide, not the name: a text linker script called libc.so is passed over.
      if (shared ? is_mips_elf(bytes) : is_archive(bytes)) append(out, bytes);
      if (out.size() >= payload_size) break;
    }
    // The inner break leaves only the loop over files, so the test is repeated to skip the static
    // archives.
    if (out.size() >= payload_size) break;
  }
  // Checked before the resize, which would otherwise fill a short payload with zeros.
  if (out.size() < payload_size) {
    throw std::runtime_error("only " + std::to_string(out.size()) +
                             " bytes of MIPS libraries found under /usr/mips-linux-gnu/lib; "
                             "install g++-mips-linux-gnu");
  }
  out.resize(payload_size);
  return out;
}

std::vector<std::uint8_t> mixed_payload() {
  const std::vector<std::uint8_t> code = mips_code_payload();
  std::mt19937 generator(2024);
  std::vector<std::uint8_t> out;
  std::size_t code_at = 0;
  while (out.size() < payload_size) {
    // From 4096 to 64,095 bytes.
    const std::size_t piece = 4096 + generator() % 60000;
    // Of eight equally likely draws three give code, three text, one random bytes and one zeros.
    // The last two use only a half and a quarter of the piece.
    switch (generator() % 8) {
      case 0:
      case 1:
      case 2: {  // code and its tables
        const std::size_t take = std::min(piece, code.size() - code_at);
        out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(code_at),
                   code.begin() + static_cast<std::ptrdiff_t>(code_at + take));
        // Wrapping 65,536 bytes before the end leaves room for the longest piece. For example,
        // 15,850,000 + 10,000 wraps at 15,856,869 to 3,131.
        code_at = (code_at + take) % (code.size() - 65536);
        break;
      }
      case 3:
      case 4:
      case 5: {  // scripts, configuration, messages
        const std::string t = text(generator, piece);
        out.insert(out.end(), t.begin(), t.end());
        break;
      }
      case 6: {  // files that are compressed already
        for (std::size_t i = 0; i < piece / 2; ++i)
          out.push_back(static_cast<std::uint8_t>(generator()));
        break;
      }
      default:  // zero-filled sections and padding
        out.insert(out.end(), piece / 4, 0);
        break;
    }
  }
  out.resize(payload_size);
  return out;
}
