// Test support for host builds: how the endless stop shows itself.
#pragma once

// Thrown by stop_forever in host builds, where looping for ever would hang the test. It derives
// from nothing, so that no catch (std::exception&) on the way swallows it.
struct StoppedForever {};
