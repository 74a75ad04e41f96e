#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

namespace {

// Whether the open file is the one at the name now: a holder that removed
// it let go of a file nobody finds by its name any more.
bool still_at_name(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(fd, &open_file) != 0 || lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
  // A file removed between the open and the lock is locked for nothing: the
  // next round opens what stands at the name then. The rounds end once a
  // lock holds the file at its name, or another holder has it.
  for (int round = 0; round < 100; ++round) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_os_error());
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      close(fd);
      if (err == EWOULDBLOCK) return std::optional<FileLock>();
      return std::unexpected(os_error(err));
    }
    if (still_at_name(fd, path)) return std::optional<FileLock>(FileLock(path, fd));
    close(fd);
  }
  return std::optional<FileLock>();
}

FileLock::FileLock(FileLock&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
}

void FileLock::remove_and_release() noexcept {
  if (fd_ < 0) return;
  // Still held while the name goes: nobody locks the file anew before it is gone.
  if (still_at_name(fd_, path_)) unlink(path_.c_str());
  release();
}

}  // namespace tessary::platform
