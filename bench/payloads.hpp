// The benchmark's payloads, each the reference kernel's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The reference kernel's decoded size in bytes.
constexpr std::size_t reference_kernel_size = 15922405;

// Real big-endian MIPS code: the cross toolchain's MIPS libraries, shared objects first, then
// static archives, concatenated and cut to size. Throws std::runtime_error when they are
// missing (install g++-mips-linux-gnu).
std::vector<std::uint8_t> mips_code_payload();

// Text and binary mixed like a kernel with its root filesystem (code, tables, strings,
// scripts, already-compressed files), compressing about 3:1.
std::vector<std::uint8_t> mixed_payload();
