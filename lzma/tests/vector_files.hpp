// The differential vectors that make_vectors wrote at build time.
#pragma once

#include <string>
#include <vector>

struct VectorFile {
  std::string stream;  // path of the LZMA-alone stream
  std::string input;   // path of what it must decode to
};

// Every pair listed in LZMA_VECTORS/vectors.txt.
std::vector<VectorFile> vector_files();

// The stream of sample input name encoded with label (see make_vectors), as bytes.
std::vector<std::uint8_t> vector_stream(const std::string& name, const std::string& label);
