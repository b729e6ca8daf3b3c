// The previous boot stage: it puts the image into RAM and sets the registers it is entered with.
#pragma once

#include "tools/board/board.hpp"
#include "tools/board/engine.hpp"

namespace dravlin::board {

// The image as placed in RAM (of an ELF file, the lowest segment) and where it is entered.
struct LoadedImage {
  std::uint32_t address = 0;
  std::uint32_t entry = 0;
  Bytes bytes;
};

// Loads the configured image. Throws BoardError when a previous stage could not.
LoadedImage load_image(Engine& engine, const BoardConfig& config);

// Sets the general registers, Status and Config as configured.
void seed_registers(Engine& engine, const BoardConfig& config);

}  // namespace dravlin::board
