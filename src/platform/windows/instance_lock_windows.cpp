/*
 * Holds a file lock that one owner at a time can have, tied to a C descriptor kept in the object.
 * try_acquire opens or creates the file, refuses whatever is not a regular file, locks it without
 * waiting and only then turns the handle into the descriptor. Moving passes the descriptor on, and
 * destruction closes it.
 */
#include <windows.h>

#include <utility>

#include "platform/instance_lock.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/file_open.hpp"

namespace tessary::platform {

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& path) {
  windows_io::UniqueHandle file = windows_io::open_no_follow(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (!file.valid()) return std::unexpected(last_os_error());
  switch (windows_io::kind_of(file.get())) {
    case windows_io::Found::Regular:
      break;
    case windows_io::Found::Link:
      return std::unexpected(os_error(ERROR_CANT_RESOLVE_FILENAME));
    default:
      return std::unexpected(os_error(ERROR_ACCESS_DENIED));
  }
  // The whole range a file can have; the system lets it go with the handle,
  // also when the process ends however it ends.
  OVERLAPPED whole{};
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD err = GetLastError();
    // Another holder is an expected outcome, not a failure: the caller gets an empty optional,
    // while other lock failures come back as errors.
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return std::optional<InstanceLock>();
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  const int fd = windows_io::descriptor_of(std::move(file));
  if (fd < 0) return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return std::optional<InstanceLock>(InstanceLock(fd));
}

// The source is left with -1, so the descriptor has one owner.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    windows_io::close_descriptor(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() { windows_io::close_descriptor(fd_); }

}  // namespace tessary::platform
