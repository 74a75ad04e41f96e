/*
 * Lets a thread wait for SIGINT or SIGTERM instead of being interrupted by them. Hold them before
 * other threads start, since threads inherit the mask and an unblocked one could still be ended.
 */
#include <signal.h>

#include "platform/termination_signals.hpp"

namespace tessary::platform {

namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void hold_termination_requests() {
  const sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string wait_for_termination_request() {
  const sigset_t set = termination_set();
  int received = 0;
  while (sigwait(&set, &received) != 0) {
  }
  return received == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace tessary::platform
