// What has happened in a run so far, shared by everything that watches it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/board/board.hpp"
#include "tools/board/engine.hpp"

namespace dravlin::board {

// Whose code is running.
enum class Phase { startup, main_sequence, kernel };

// How a run stopped, with one sentence on it.
struct Ending {
  Outcome outcome;
  std::string detail;
};

class RunLog {
 public:
  explicit RunLog(Engine& engine) : engine_(engine) {}

  Phase phase = Phase::startup;
  std::optional<Ending> ending;

  // Stops the engine; the first reason given is the one that counts.
  void stop(Outcome outcome, std::string detail);

  // Notes a broken rule. All are counted, but only the first thousand are listed.
  void violation(const std::string& sentence);
  const std::vector<std::string>& violations() const { return violations_; }
  std::uint64_t violation_count() const { return violation_count_; }

  // Counts a block of `size` bytes whole, before it runs.
  void count_block(std::uint32_t address, std::uint32_t size) {
    block_ = {address, std::uint64_t{address} + size};
    instructions_ += size / 4;
  }
  // Takes back the current block's instructions from `pc` on, which a fault kept from running.
  void uncount_from(std::uint32_t pc);
  std::uint64_t instructions() const { return instructions_; }
  std::uint32_t block_start() const { return static_cast<std::uint32_t>(block_.begin); }

  // The address of the instruction that is about to make `access`.
  std::uint32_t pc_of(const Access& access) const;

 private:
  Engine& engine_;
  std::vector<std::string> violations_;
  std::uint64_t violation_count_ = 0;
  std::uint64_t instructions_ = 0;
  AddressRange block_;
};

}  // namespace dravlin::board
