// Deterministic inputs for the differential tests: each exercises a different part of the coder
// (literals only, long runs, far and near matches, real big-endian MIPS code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleInput {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The standard set; the MIPS code samples come from the cross toolchain's libraries and are
// left out (with a message on stderr) when those files are missing.
std::vector<SampleInput> sample_inputs();
