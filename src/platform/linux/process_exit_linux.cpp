#include <unistd.h>

#include <cstdio>

#include "platform/process_exit.hpp"

namespace tessary::platform {

void exit_process(int code) noexcept {
  run_exit_flush();
  // Only the standard output streams: flushing every stream would wait for
  // the lock of standard input, which a reader blocked in a read holds.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace tessary::platform
