// All-or-nothing output: files are made in a private directory inside the output directory and
// renamed into place only when every one of them is complete.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/support/files.hpp"

namespace dravlin::image {

// Unless commit() succeeds, the object leaves nothing behind, not even the directories it made.
class OutputStaging {
 public:
  // Creates `output_dir` (and its missing parents) and a fresh work directory inside it.
  // Throws a std::runtime_error when either cannot be created.
  explicit OutputStaging(const std::filesystem::path& output_dir);

  // Where to make the outputs and any scratch files; an absolute path.
  const std::filesystem::path& work() const { return work_.path(); }

  // Renames each named file from the work directory into the output directory, replacing any
  // file of that name. When one cannot be placed, puts the old ones back and throws ImageError.
  void commit(const std::vector<std::string>& names);

 private:
  // The directories that were missing, innermost first; each goes again if it is still empty.
  struct MadeDirectories {
    std::vector<std::filesystem::path> paths;
    ~MadeDirectories();
  };

  // Creates the output directory and returns its path.
  const std::filesystem::path& make_output_dir();

  std::filesystem::path output_dir_;
  MadeDirectories made_;
  TempDir work_;  // last, so that it is gone before the directories around it
};

}  // namespace dravlin::image
