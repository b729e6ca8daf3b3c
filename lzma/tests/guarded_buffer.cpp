/*
 * Reserves whole pages with no access, opens only the middle ones and places the buffer against
 * one end of them. Any slack on the upper side is filled with a pattern that can be checked later.
 */
#include "lzma/tests/guarded_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint8_t slack_pattern = 0xA5;

std::size_t page_size() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

GuardedBuffer::GuardedBuffer(std::size_t size, Edge edge) : size_(size) {
  const std::size_t page = page_size();
  // Rounded up to whole pages: with 4096-byte pages, 5000 bytes take 8192 and leave 3192 of slack.
  // Size 0 leaves just the two guard pages.
  const std::size_t body = (size + page - 1) / page * page;
  region_size_ = body + 2 * page;
  void* region = mmap(nullptr, region_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::runtime_error("GuardedBuffer: mmap failed");
  region_ = static_cast<std::uint8_t*>(region);
  if (body != 0 && mprotect(region_ + page, body, PROT_READ | PROT_WRITE) != 0) {
    // A throwing constructor gets no destructor call, so the region is released here.
    munmap(region_, region_size_);
    throw std::runtime_error("GuardedBuffer: mprotect failed");
  }
  if (edge == Edge::end) {
    data_ = region_ + page + body - size;
  } else {
    data_ = region_ + page;
    slack_ = body - size;
    std::memset(data_ + size, slack_pattern, slack_);
  }
}

GuardedBuffer::~GuardedBuffer() {
  munmap(region_, region_size_);
}

bool GuardedBuffer::slack_intact() const {
  for (std::size_t i = 0; i < slack_; ++i) {
    if (data_[size_ + i] != slack_pattern) return false;
  }
  return true;
}
