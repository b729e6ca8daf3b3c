// SIGINT, SIGTERM and SIGHUP as an orderly stop: the signal is only noted, the build's long steps
// look for it and throw, and so the destructors remove whatever was begun.
#pragma once

namespace dravlin::image {

// From now on the three signals are noted (unless ignored, as under nohup) and break off a
// blocking system call.
void catch_interruptions();

// True once one of them has arrived.
bool interrupted();

// Throws ImageError once one of them has arrived.
void stop_if_interrupted();

// Ends the program by the signal that arrived, if any, so that its caller learns of it.
void die_if_interrupted();

}  // namespace dravlin::image
