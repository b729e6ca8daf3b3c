/*
 * Turns the ranges of plan_guard into access hooks and stops the run when the loader breaks a
 * rule. Each rule joins access types and ranges to the phase from which it holds; its hooks are
 * set at once, and the phase is compared at each access. Hooks that concern startup alone are kept
 * in a list for end_startup to remove. The access that caused a stop is remembered, so that
 * check_verdict can tell whether guessed addresses leave the verdict in doubt.
 */
#include "tools/board/memory_guard.hpp"

namespace dravlin::board {

MemoryGuard::MemoryGuard(Engine& engine, RunLog& log, const MemoryMap& map)
    : engine_(engine), log_(log), map_(map) {
  constexpr int loads = UC_HOOK_MEM_READ, stores = UC_HOOK_MEM_WRITE;
  const GuardPlan plan = plan_guard(map);
  forbid(loads | stores, plan.forbidden, Phase::startup,
         "the loader may use no memory outside its memory map.");
  // With a copy, startup may write the link range and later phases may not; without one, the ban
  // holds from the start.
  if (map.copies) {
    forbid(stores, {plan.copy_target}, Phase::main_sequence,
           "the link range is written only by startup's copy.");
  } else {
    forbid(stores, {plan.copy_target}, Phase::startup,
           "the image runs at its link address and is not copied.");
  }
  forbid(loads, {plan.never_read}, Phase::startup,
         "nothing reads the bytes after the image's end.");
  forbid(loads, plan.loaded_only, Phase::main_sequence,
         "the image as loaded is read only by startup's copy.");
  forbid(stores, plan.loaded_only, Phase::startup, "the image as loaded is never written.");

  const char* const why = "startup touches only the image, its copy and the static data block.";
  startup_hooks_ = forbid(loads | stores, plan.startup_untouched, Phase::startup, why);
  for (const uc_hook hook : forbid(stores, {plan.startup_unwritten}, Phase::startup, why)) {
    startup_hooks_.push_back(hook);
  }
}

std::vector<uc_hook> MemoryGuard::forbid(int types, const std::vector<AddressRange>& ranges,
                                         Phase from, const char* why) {
  // Captures `this`, so the guard must stay in place while its hooks exist. `ending` keeps
  // accesses made after a stop from adding violations.
  const auto judge = [this, from, why](const Access& access) {
    if (log_.phase < from || log_.phase == Phase::kernel || log_.ending) return;
    const std::string sentence = access.text() + " (pc " + hex(log_.pc_of(access)) + ", " +
                                 region_name(map_, access.address) + "): " + why;
    stopped_at_ = access;
    log_.violation(sentence);
    log_.stop(Outcome::violation, "The memory guard stopped the run: " + sentence);
  };
  std::vector<uc_hook> hooks;
  for (const AddressRange& range : ranges) {
    // on_access needs a non-empty range.
    if (!range.empty()) hooks.push_back(engine_.on_access(types, range, judge));
  }
  return hooks;
}

// Needed because judge knows a rule's first phase but no last one before the kernel: left in
// place, these hooks would also stop the main sequence.
void MemoryGuard::end_startup() {
  for (const uc_hook hook : startup_hooks_) engine_.remove(hook);
  startup_hooks_.clear();
}

void MemoryGuard::check_verdict() const {
  // Padding moves every guessed region up, so the true ones lie somewhere in this range.
  const AddressRange in_doubt{link_address, map_.workspace.end};
  if (!map_.guessed || !stopped_at_ || !in_doubt.contains(stopped_at_->address)) return;
  throw BoardError("cannot judge the " + stopped_at_->text() +
                   ", because the file may be padded beyond the image's end: give the build's "
                   "loader-linked.elf with --symbols");
}

}  // namespace dravlin::board
