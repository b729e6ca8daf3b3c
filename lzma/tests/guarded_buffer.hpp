// Test buffers fenced by inaccessible pages, so that a decoder access outside them faults at once
// natively and under qemu-mips alike (where no sanitizer runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// size bytes inside an mmap'd region with a PROT_NONE page on each side. Edge::end puts the last
// byte directly before the upper guard page (catches reads or writes past the end); Edge::start
// puts the first byte directly after the lower guard page (catches accesses below the start),
// and the slack after the end is filled with a known pattern that slack_intact() checks.
class GuardedBuffer {
 public:
  enum class Edge { start, end };
  GuardedBuffer(std::size_t size, Edge edge);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  std::span<std::uint8_t> bytes() const { return {data_, size_}; }
  // True when nothing has been written between the end and the upper guard page.
  bool slack_intact() const;

 private:
  std::uint8_t* region_ = nullptr;
  std::size_t region_size_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t slack_ = 0;
};
