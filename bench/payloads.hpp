// The benchmark's payloads, each of payload_size bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A router's Linux kernel with its root filesystem inside: 15.9 MB.
constexpr std::size_t payload_size = 15922405;

// Real big-endian MIPS code: the cross toolchain's MIPS libraries, shared objects first, then
// static archives, concatenated and cut to size. Throws std::runtime_error when they are
// missing (install g++-mips-linux-gnu).
std::vector<std::uint8_t> mips_code_payload();

// Text and binary mixed like a kernel with its root filesystem (code, tables, strings,
// scripts, already-compressed files), compressing about 3:1.
std::vector<std::uint8_t> mixed_payload();
