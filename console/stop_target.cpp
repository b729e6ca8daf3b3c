#include "console/stop.hpp"

// A branch to itself written out in assembly: an empty C++ loop without side effects is
// undefined behaviour and the compiler may drop it.
void stop_forever() {
  asm volatile(
      ".set push\n\t"
      ".set noreorder\n"
      "1:\tb 1b\n\t"
      "nop\n\t"
      ".set pop");
  __builtin_unreachable();
}
