// Running the binutils and encoder programs that the image build relies on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dravlin::image {

// One program run: its arguments (argv[0] is looked up in PATH), the directory to run it in
// (empty: ours) and the package that provides it, named when it cannot be found.
struct ToolRun {
  std::vector<std::string> argv;
  std::filesystem::path directory;
  std::string package;
};

// Runs the program without a shell and waits for it. Returns its standard output and error,
// merged. Throws ImageError, quoting that output, when it cannot be started or does not exit
// with status 0. An interruption of the build ends the program too.
std::string run_tool(const ToolRun& run);

}  // namespace dravlin::image
