/*
 * Works on half-open address ranges: it cuts ranges out of one another and derives from a run's
 * memory map what the guard has to watch. plan_guard lists the regions a loader may touch and
 * subtracts them from the whole 32-bit space, so what is left is forbidden. The regions may
 * overlap, so the narrower rules are built with the same two helpers, subtract and intersect.
 * region_name and workspace_bytes stand apart: one words an address for messages, the other sizes
 * the workspace.
 */
#include "tools/board/memory_map.hpp"

#include <algorithm>

#include "tools/board/uart.hpp"

namespace dravlin::board {

std::vector<AddressRange> subtract(std::vector<AddressRange> ranges,
                                   const std::vector<AddressRange>& minus) {
  // Each cut works on what the earlier cuts left, so cuts may overlap and come in any order. A cut
  // inside a range splits it: {0, 100} minus {40, 60} leaves {0, 40} and {60, 100}.
  for (const AddressRange& cut : minus) {
    // Without this, an empty cut {50, 50} would split {0, 100} into two touching ranges.
    if (cut.empty()) continue;
    std::vector<AddressRange> kept;
    for (const AddressRange& range : ranges) {
      if (cut.end <= range.begin || cut.begin >= range.end) {
        kept.push_back(range);
        continue;
      }
      if (range.begin < cut.begin) kept.push_back({range.begin, cut.begin});
      if (cut.end < range.end) kept.push_back({cut.end, range.end});
    }
    ranges = std::move(kept);
  }
  std::erase_if(ranges, [](const AddressRange& range) { return range.empty(); });
  return ranges;
}

AddressRange intersect(const AddressRange& a, const AddressRange& b) {
  // Disjoint ranges give a begin at or above the end here; the return turns that into the plain
  // {0, 0}.
  const AddressRange part{std::max(a.begin, b.begin), std::min(a.end, b.end)};
  return part.empty() ? AddressRange{} : part;
}

GuardPlan plan_guard(const MemoryMap& map) {
  const std::vector<AddressRange> regions = {
      map.loaded,
      {map.link_image.begin, map.gap.end},
      map.static_data,
      map.stack,
      map.workspace,
      map.kernel_output,
      {uart_window + uart_thr_offset, uart_window + uart_thr_offset + 4},
      {uart_window + uart_lsr_offset, uart_window + uart_lsr_offset + 4},
  };
  GuardPlan plan;
  plan.forbidden = subtract({{0, 0x100000000}}, regions);
  plan.copy_target = {map.link_image.begin, map.gap.end};
  plan.never_read = map.gap;
  if (map.copies) {
    plan.loaded_only = subtract({map.loaded}, {plan.copy_target, map.static_data, map.stack,
                                               map.workspace, map.kernel_output});
  }
  // The loaded image may lie in these areas and startup has to read it there, so its part is taken
  // out; in the kernel output area that part is still barred to stores by the next line.
  plan.startup_untouched = subtract({map.stack, map.workspace, map.kernel_output}, {map.loaded});
  plan.startup_unwritten = intersect(map.kernel_output, map.loaded);
  return plan;
}

std::string region_name(const MemoryMap& map, std::uint64_t address) {
  // The first match wins where regions overlap, so the order matters: an address in both the
  // output area and the loaded image is named as the output area.
  const std::pair<const AddressRange*, const char*> named[] = {
      {&map.kernel_output, "the kernel output area"},
      {&map.link_image, "the image in its link range"},
      {&map.gap, "the gap between the image's end and the static data block"},
      {&map.static_data, "the static data block"},
      {&map.stack, "the stack"},
      {&map.workspace, "the probability workspace"},
      {&map.loaded, "the image as loaded"},
  };
  for (const auto& [range, name] : named) {
    if (range->contains(address)) return name;
  }
  return "no region of the memory map";
}

std::uint32_t workspace_bytes(std::uint8_t properties) {
  std::uint32_t lc = 8;
  std::uint32_t lp = 4;
  // Properties 93 gives lc = 93 % 9 = 3 and lp = 10 % 5 = 0, so 4 * (1846 + 6144) = 31960 bytes.
  // From 225 up the maxima set above stay.
  if (properties < 225) {
    lc = properties % 9;
    lp = properties / 9 % 5;
  }
  return 4 * (1846 + (768u << (lc + lp)));
}

}  // namespace dravlin::board
