#include "platform/linux/fd_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessary::platform::linux_io {

void UniqueFd::reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int open_cloexec_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end = UniqueFd(fds[0]);
  write_end = UniqueFd(fds[1]);
  return 0;
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace tessary::platform::linux_io
