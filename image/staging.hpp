// All-or-nothing output: files are made in a private directory inside the output directory and
// renamed into place only when every one of them is complete.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace dravlin::image {

class OutputStaging {
 public:
  // Creates `output_dir` (and its missing parents) and a fresh work directory inside it.
  // Throws ImageError when either cannot be created.
  explicit OutputStaging(std::filesystem::path output_dir);
  OutputStaging(const OutputStaging&) = delete;
  OutputStaging& operator=(const OutputStaging&) = delete;
  // Removes the work directory and, unless commit() ran, every directory the constructor created.
  ~OutputStaging();

  // Where to make the outputs and any scratch files.
  const std::filesystem::path& work() const { return work_; }

  // Renames each named file from the work directory into the output directory, replacing any
  // file of that name. Throws ImageError when a rename fails.
  void commit(std::initializer_list<const char*> names);

 private:
  std::filesystem::path output_dir_;
  std::filesystem::path work_;
  std::vector<std::filesystem::path> created_;  // outermost first
  bool committed_ = false;
};

// Writes `bytes` to `path`; throws ImageError when the file cannot be written completely.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace dravlin::image
