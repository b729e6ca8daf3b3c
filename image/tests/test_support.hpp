// Small helpers shared by the image build's tests.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dravlin::image::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dravlin-image-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A deterministic stand-in for a kernel: big-endian words drawn from a few instruction patterns
// with varying register fields, so that it compresses somewhat like code and not like zeros.
inline std::vector<std::uint8_t> test_kernel(std::size_t size, std::uint32_t seed = 1) {
  static constexpr std::uint32_t kPatterns[] = {0x27bd0000, 0x8fa00000, 0xafa00000, 0x0c000000,
                                                0x00000021, 0x24000000, 0x10000000, 0x3c000000};
  std::vector<std::uint8_t> kernel(size);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < size; i += 4) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t word = kPatterns[state >> 29] | ((state >> 8) & 0x03ff00ff);
    for (std::size_t b = 0; b < 4 && i + b < size; ++b) {
      kernel[i + b] = static_cast<std::uint8_t>(word >> (24 - 8 * b));
    }
  }
  return kernel;
}

// The 32-bit big-endian and little-endian words at `offset`.
inline std::uint32_t be32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint32_t{bytes.at(offset)} << 24 | std::uint32_t{bytes.at(offset + 1)} << 16 |
         std::uint32_t{bytes.at(offset + 2)} << 8 | bytes.at(offset + 3);
}
inline std::uint16_t be16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) << 8 | bytes.at(offset + 1));
}
inline std::uint64_t le_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
  return value;
}

}  // namespace dravlin::image::testing
