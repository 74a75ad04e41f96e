#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/linux/fd_io.hpp"
#include "platform/process_io.hpp"

namespace tessary::platform {

void prepare_process_io() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) close(opened);
  }
}

void write_to_stderr(std::string_view bytes) noexcept {
  // A pipe takes a write of more than PIPE_BUF bytes in pieces once it is
  // full, and the pieces of two threads' writes would then alternate.
  // Never freed: threads may log while the process ends.
  static std::mutex& writing = *new std::mutex();
  const std::lock_guard lock(writing);
  linux_io::write_all(STDERR_FILENO, bytes);
}

}  // namespace tessary::platform
