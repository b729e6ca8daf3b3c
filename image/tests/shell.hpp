// Running a program under test through the shell, for its exit status and everything it prints.
#pragma once

#include <string>
#include <vector>

#include "image/subprocess.hpp"

namespace dravlin::image::testing {

struct ShellResult {
  int status = 0;
  std::string output;  // standard output and error
};

// Runs the bash `script` in `dir`, with `args` as "$@".
inline ShellResult run_shell(const std::string& script, const std::vector<std::string>& args,
                             const std::filesystem::path& dir) {
  std::vector<std::string> argv = {"bash", "-c", script + "; printf %3d $?", "bash"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string output = run_tool({argv, dir, {}});
  return {std::stoi(output.substr(output.size() - 3)), output.substr(0, output.size() - 3)};
}

}  // namespace dravlin::image::testing
