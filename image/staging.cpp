#include "image/staging.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "image/image_error.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {

OutputStaging::OutputStaging(fs::path output_dir) : output_dir_(std::move(output_dir)) {
  for (fs::path dir = fs::absolute(output_dir_); !dir.empty() && !fs::exists(dir);
       dir = dir.parent_path()) {
    created_.insert(created_.begin(), dir);
    if (dir == dir.parent_path()) break;
  }
  std::error_code error;
  fs::create_directories(output_dir_, error);
  if (error || !fs::is_directory(output_dir_)) {
    throw ImageError("cannot create the output directory " + output_dir_.string() + ": " +
                     (error ? error.message() : "a file of that name is in the way") +
                     "; choose another with -o DIR");
  }
  std::string pattern = (output_dir_ / ".loader-build-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    const std::string reason = std::strerror(errno);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove(*it, error);
    throw ImageError("cannot create a work directory in " + output_dir_.string() + ": " + reason);
  }
  work_ = pattern;
}

OutputStaging::~OutputStaging() {
  std::error_code ignored;
  fs::remove_all(work_, ignored);
  if (committed_) return;
  // Only directories left empty go: anything another program put there stays.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove(*it, ignored);
}

void OutputStaging::commit(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::error_code error;
    fs::rename(work_ / name, output_dir_ / name, error);
    if (error) {
      throw ImageError("cannot move " + std::string(name) + " into " + output_dir_.string() + ": " +
                       error.message());
    }
  }
  committed_ = true;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw ImageError("cannot write " + path.string());
}

}  // namespace dravlin::image
