#include "tools/board/run_log.hpp"

#include "tools/board/mips_decode.hpp"

namespace dravlin::board {

void RunLog::stop(Outcome outcome, std::string detail) {
  if (ending) return;
  ending = {outcome, std::move(detail)};
  engine_.stop();
}

void RunLog::violation(const std::string& sentence) {
  constexpr std::uint64_t most_listed = 1000;
  if (++violation_count_ <= most_listed) {
    violations_.push_back((phase == Phase::kernel ? "After the hand-off: " : "") + sentence);
  } else if (violation_count_ == most_listed + 1) {
    violations_.push_back("More violations followed, which are not listed.");
  }
}

void RunLog::uncount_from(std::uint32_t pc) {
  if (!block_.contains(pc)) return;
  instructions_ -= (block_.end - pc) / 4;
  block_.end = pc;
}

// Unicorn's memory hooks see the pc as it was last saved, at the block's start or after a call.
// The instruction making the access is the first load or store from there to the block's end
// of the same direction and width whose base register plus offset gives the address (the
// registers hold their values before the access).
std::uint32_t RunLog::pc_of(const Access& access) const {
  const std::uint32_t saved = engine_.pc();
  for (std::uint32_t at = saved; block_.contains(at); at += 4) {
    const std::uint32_t word = engine_.word_at(at);
    const MemoryAccess form = memory_access(word);
    if (form.size == access.size && form.store == (access.kind == Access::store) &&
        engine_.gpr(base_register(word)) + offset16(word) == access.address) {
      return at;
    }
  }
  return saved;
}

}  // namespace dravlin::board
