#include <fmt/core.h>

#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace tessary::platform {

Error os_error(int code) {
  char buf[256];
  // The GNU form returns the message, which need not be in `buf`.
  const char* message = strerror_r(code, buf, sizeof buf);
  return Error::system(fmt::format("{} (os error {})", message, code), code);
}

Error last_os_error() { return os_error(errno); }

int not_a_directory_code() { return ENOTDIR; }

bool is_file_in_use_code(int code) { return code == EBUSY || code == ETXTBSY; }

}  // namespace tessary::platform
