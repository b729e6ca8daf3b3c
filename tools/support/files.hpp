// Whole files in and out, and a scratch directory, for the host tools and the tests.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace dravlin {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a file, up to `most` of them: a caller with a limit asks for one more and so learns
// of an oversized or endless file without reading it all. Throws std::system_error with the path
// and the reason.
inline Bytes read_file(const std::filesystem::path& path, std::size_t most = SIZE_MAX) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  Bytes bytes;
  while (file && !std::ferror(file.get())) {
    if (std::feof(file.get()) || bytes.size() == most) return bytes;
    std::uint8_t block[1 << 16];
    const std::size_t wanted = std::min(sizeof block, most - bytes.size());
    bytes.insert(bytes.end(), block, block + std::fread(block, 1, wanted, file.get()));
  }
  throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
}

// Makes `bytes` the file's contents. Throws std::system_error unless all of them were written.
inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (std::FILE* const file = std::fopen(path.c_str(), "wb")) {
    const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file) == 1;
    if (std::fclose(file) == 0 && written) return;
  }
  throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

// A fresh private directory, removed with everything in it when the object goes.
class TempDir {
 public:
  // The directory's path is `prefix` and six random characters. Throws std::system_error.
  explicit TempDir(std::filesystem::path prefix = std::filesystem::temp_directory_path() /
                                                  "dravlin-") {
    std::string name = std::filesystem::absolute(prefix).string() + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot create a directory in " + prefix.parent_path().string());
    }
    path_ = name;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // Always absolute.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace dravlin
