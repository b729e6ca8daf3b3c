/*
 * Builds output files out of sight and swaps them in as a group. Constructing the object creates
 * the missing directories and the work directory, the caller fills the latter, and commit renames
 * the files into place, undoing its renames when one fails. Cleanup rests on the members'
 * destructors, so it also happens when the constructor throws halfway.
 */
#include "image/staging.hpp"

#include <unistd.h>

#include <utility>

#include "image/image_error.hpp"

namespace fs = std::filesystem;

namespace dravlin::image {

// make_output_dir uses output_dir_ and made_, so both must stay declared before work_.
OutputStaging::OutputStaging(const fs::path& output_dir)
    : output_dir_(output_dir), work_(make_output_dir() / ".loader-build-") {}

OutputStaging::MadeDirectories::~MadeDirectories() {
  for (const fs::path& path : paths) rmdir(path.c_str());
}

const fs::path& OutputStaging::make_output_dir() {
  std::error_code error;
  fs::path dir;
  for (const fs::path& part : fs::absolute(output_dir_)) {
    dir /= part;
    if (fs::is_directory(dir, error)) continue;
    // Only directories created here are recorded, each in front of its parent: for a/b the list is
    // a/b, a.
    if (fs::create_directory(dir, error)) made_.paths.insert(made_.paths.begin(), dir);
    if (error) {
      throw ImageError("cannot create the output directory " + output_dir_.string() + ": " +
                       error.message() + "; choose another with -o DIR");
    }
  }
  return output_dir_;
}

void OutputStaging::commit(const std::vector<std::string>& names) {
  std::vector<std::pair<fs::path, fs::path>> undo;  // the renames so far, reversed, last first
  const auto move = [&](const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) undo.insert(undo.begin(), {to, from});
    return error;
  };
  for (const std::string& name : names) {
    const fs::path output = output_dir_ / name;
    std::error_code error;
    // A folder is not set aside, to be deleted with the old files: it makes the next move fail.
    const fs::file_status old = fs::symlink_status(output, error);
    error = fs::exists(old) && !fs::is_directory(old) ? move(output, work_ / ("old-" + name))
                                                      : std::error_code();
    if (!error) error = move(work_ / name, output);
    if (error) {
      std::error_code ignored;
      // The order matters: the new file must leave the output name before the old one returns to
      // it, or the old one would be lost.
      for (const auto& [from, to] : undo) fs::rename(from, to, ignored);
      throw ImageError("cannot write " + output.string() + ": " + error.message() +
                       "; move it away, or choose another folder with -o DIR");
    }
  }
  made_.paths.clear();
}

}  // namespace dravlin::image
