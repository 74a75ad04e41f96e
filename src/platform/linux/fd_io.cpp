/*
 * Thin helpers over raw descriptors that hand errno values back as plain ints, so callers build
 * their own errors. The read and write loops resume when a signal interrupts a call. Flushing a
 * folder is best effort: its failures are not reported.
 */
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

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void sync_folder_of(const std::filesystem::path& path) {
  if (const int dfd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

int read_at_most(int fd, std::size_t limit, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    // Checked before the append, so `out` never passes the limit: with a limit of 10 and 8 bytes
    // held, a read of 3 returns -1 and leaves the 8.
    if (out.size() + static_cast<std::size_t>(n) > limit) return -1;
    out.append(buf, static_cast<std::size_t>(n));
  }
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
