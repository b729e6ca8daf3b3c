#include "tools/board/control_registers.hpp"

namespace dravlin::board {
namespace {

constexpr unsigned t0 = 8, t1 = 9;
constexpr std::uint32_t stub_read = 0xbf000000;
constexpr std::uint32_t stub_write = stub_read + 0x10;
constexpr std::uint32_t stub_words[] = {0x40096800,  // mfc0 t1, Cause
                                        0x40088000,  // mfc0 t0, Config
                                        0,          0,
                                        0x40888000,  // mtc0 t0, Config
                                        0};

}  // namespace

void map_control_stubs(Engine& engine) {
  engine.map_code(physical(stub_read), stub_words);
}

Registers read_registers(Engine& engine) {
  Registers registers;
  for (unsigned n = 0; n < 32; ++n) registers.gpr[n] = engine.gpr(n);
  registers.pc = engine.pc();
  registers.status = engine.reg(UC_MIPS_REG_CP0_STATUS);
  // An exception in a delay slot leaves its branch pending, so the stub's first instruction may
  // run as that delay slot; one more try then starts clean. Config is read last and is never 0
  // (its bit 31 is set), so t0 shows whether the stub ran to its end.
  for (int attempt = 0; attempt < 2 && registers.config == 0; ++attempt) {
    engine.set_gpr(t0, 0);
    if (engine.run_aside(stub_read, stub_read + 8) && engine.gpr(t0) != 0) {
      registers.config = engine.gpr(t0);
      registers.cause = engine.gpr(t1);
    }
  }
  for (const unsigned n : {t0, t1}) engine.set_gpr(n, registers.gpr[n]);
  engine.set_reg(UC_MIPS_REG_PC, registers.pc);
  return registers;
}

void write_config(Engine& engine, std::uint32_t value) {
  engine.set_gpr(t0, value);
  if (!engine.run_aside(stub_write, stub_write + 4)) {
    throw BoardError("the processor did not take the Config write");
  }
  const std::uint32_t read_back = read_registers(engine).config;
  if (read_back != value) {
    throw BoardError("Config " + hex(value) +
                     " cannot be set: the 24Kc model keeps only its K0 field writable (it reads "
                     "back as " +
                     hex(read_back) + "); change only bits 2-0 of " + hex((read_back & ~7u) | 2));
  }
}

}  // namespace dravlin::board
