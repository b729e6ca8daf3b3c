// Host builds: the endless stop becomes an exception that tests catch.

#include "console/host/stopped_forever.hpp"
#include "console/stop.hpp"

void stop_forever() {
  throw StoppedForever{};
}
