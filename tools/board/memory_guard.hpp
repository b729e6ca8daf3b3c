// Trace mode's memory guard: stops the loader at its first load or store against the memory map.
#pragma once

#include "tools/board/run_log.hpp"

namespace dravlin::board {

class MemoryGuard {
 public:
  // Hooks only the ranges that must not be touched, or only at some moments, so that every
  // allowed access runs at full speed.
  MemoryGuard(Engine& engine, RunLog& log, const MemoryMap& map);
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;

  // Drops the rules that bind only startup, so that they cost nothing while the kernel is decoded.
  void end_startup();

  // Throws BoardError when the run was stopped at an access that only a guessed map forbids.
  void check_verdict() const;

 private:
  // Makes the accesses of `types` in `ranges` a violation, from the phase `from` to the hand-off.
  std::vector<uc_hook> forbid(int types, const std::vector<AddressRange>& ranges, Phase from,
                              const char* why);

  Engine& engine_;
  RunLog& log_;
  const MemoryMap& map_;
  std::vector<uc_hook> startup_hooks_;
  std::optional<Access> stopped_at_;
};

}  // namespace dravlin::board
