/*
 * Holds an exclusive flock on a file for as long as the InstanceLock keeps its descriptor open.
 * try_acquire does not wait: an empty optional means that the lock is held elsewhere, an error
 * that it could not be tried. The file itself stays behind.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/instance_lock.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& path) {
  // Without O_CLOEXEC, a program started from here would inherit the descriptor and keep the lock
  // held.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_os_error());
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return std::optional<InstanceLock>();
    return std::unexpected(os_error(err));
  }
  return std::optional<InstanceLock>(InstanceLock(fd));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace tessary::platform
