/*
 * Keeps the number of the latest signal in one variable, which the handler sets and the other
 * functions read.
 */
#include "image/interruption.hpp"

#include <csignal>
#include <initializer_list>

#include "image/image_error.hpp"

namespace dravlin::image {

namespace {

volatile std::sig_atomic_t arrived = 0;

}  // namespace

void catch_interruptions() {
  // The zeroed sa_flags leave out SA_RESTART, so a blocked call fails with EINTR instead of
  // resuming.
  struct sigaction note {};
  note.sa_handler = [](int signal) { arrived = signal; };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signal, &note, nullptr);
  }
}

bool interrupted() {
  return arrived != 0;
}

void stop_if_interrupted() {
  if (interrupted()) throw ImageError("interrupted");
}

void die_if_interrupted() {
  if (!interrupted()) return;
  // Without the default action restored, raise would only run the noting handler again.
  std::signal(arrived, SIG_DFL);
  std::raise(arrived);
}

}  // namespace dravlin::image
