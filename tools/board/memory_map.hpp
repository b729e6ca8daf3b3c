// Where a loader image may read and write while it runs, worked out from its link-time values
// and its embedded stream's header: the regions of the loader's memory map, and from them the
// address ranges that trace mode's memory guard watches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::board {

// A half-open range of virtual addresses, [begin, end).
struct AddressRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool contains(std::uint64_t address) const { return address >= begin && address < end; }
  bool empty() const { return begin >= end; }
};

// The first multiple of 32 at or above `value`.
constexpr std::uint64_t round_up_32(std::uint64_t value) {
  return (value + 31) & ~std::uint64_t{31};
}

// The memory map of one run, every value a virtual address.
struct MemoryMap {
  AddressRange loaded;       // the image where the previous stage put it, rounded up to 32 bytes
  AddressRange link_image;   // link address up to image_end
  AddressRange gap;          // image_end up to static_data_start
  AddressRange static_data;  // the eight words
  AddressRange stack;
  AddressRange workspace;      // from stack_top, as large as the stream's properties need
  AddressRange kernel_output;  // 0x80060000 up, kernel_size bytes
  bool copies = false;         // the image is not loaded at the link address
  bool guessed = false;        // image_end is taken from the file's length, which padding falsifies
};

// The ranges the guard hooks, each with its rule (everything outside them is allowed always).
struct GuardPlan {
  std::vector<AddressRange> forbidden;    // outside every region: any load or store is a violation
  AddressRange copy_target;               // link range and gap: stores only while startup copies
  AddressRange never_read;                // the gap: no load ever
  std::vector<AddressRange> loaded_only;  // loaded image outside other regions: loads only
                                          // while startup copies, no stores
  // startup has no stack and decodes nothing: before boot_main these take no load or store
  // (`startup_untouched`) or no store (`startup_unwritten`, the loaded image in the kernel
  // output area, which the copy reads).
  std::vector<AddressRange> startup_untouched;
  AddressRange startup_unwritten;
};

// Ranges in `ranges` with the parts covered by `minus` removed.
std::vector<AddressRange> subtract(std::vector<AddressRange> ranges,
                                   const std::vector<AddressRange>& minus);

// The part of `a` that lies in `b` (empty if none).
AddressRange intersect(const AddressRange& a, const AddressRange& b);

// The guard for `map`: the UART's two registers (by their KSEG1 addresses) are allowed too.
GuardPlan plan_guard(const MemoryMap& map);

// The name of the region of `map` holding `address`, or "no region of the memory map".
std::string region_name(const MemoryMap& map, std::uint64_t address);

// lc/lp workspace size in bytes of a properties byte below 225; the largest one otherwise.
std::uint32_t workspace_bytes(std::uint8_t properties);

}  // namespace dravlin::board
