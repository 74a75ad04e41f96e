#include <windows.h>

#include <cstdio>

#include "platform/process_exit.hpp"

namespace tessary::platform {

void exit_process(int code) noexcept {
  run_exit_flush();
  // Only the standard output streams: flushing every stream would wait for
  // the lock of standard input, which a reader blocked in a read holds.
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends the process at once: no exit handler and no library clean-up runs.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace tessary::platform
