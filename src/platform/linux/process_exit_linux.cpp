#include <unistd.h>

#include <cstdio>

#include "platform/process_exit.hpp"

namespace tessary::platform {

void exit_process(int code) noexcept {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace tessary::platform
