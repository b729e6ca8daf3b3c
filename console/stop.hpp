// The loader's endless stop, shared by the formatting engine's fatal error and the boot flow's
// halt.
#pragma once

// Never returns. On the board the processor branches to itself for ever (interrupts are already
// off, so nothing else runs); host builds throw StoppedForever (console/host/stopped_forever.hpp)
// instead, so that tests can see the stop.
[[noreturn]] void stop_forever();
