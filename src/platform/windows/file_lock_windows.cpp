#include <windows.h>

#include <utility>

#include "platform/file_lock.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/file_open.hpp"

namespace tessary::platform {

namespace {

// Whether the open file is the one at the name now. A file whose removal is
// pending cannot be opened by its name any more: it is not.
bool still_at_name(HANDLE handle, const std::filesystem::path& path) {
  windows_io::FileIdentity held{};
  windows_io::FileIdentity named{};
  if (!windows_io::identity_of(handle, held)) return false;
  windows_io::UniqueHandle again = windows_io::open_no_follow(path, 0, OPEN_EXISTING);
  return again.valid() && windows_io::identity_of(again.get(), named) && held == named;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
  for (int round = 0; round < 100; ++round) {
    windows_io::UniqueHandle file =
        windows_io::open_no_follow(path, GENERIC_READ | GENERIC_WRITE | DELETE, OPEN_ALWAYS);
    if (!file.valid()) {
      const DWORD err = GetLastError();
      // A lock file that its holder removed stays until every handle to it
      // is closed, and cannot be opened meanwhile.
      if (err == ERROR_ACCESS_DENIED) return std::optional<FileLock>();
      return std::unexpected(os_error(static_cast<int>(err)));
    }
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
      if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return std::optional<FileLock>();
      return std::unexpected(os_error(static_cast<int>(err)));
    }
    if (!still_at_name(file.get(), path)) continue;
    const int fd = windows_io::descriptor_of(std::move(file));
    if (fd < 0) return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
    return std::optional<FileLock>(FileLock(path, fd));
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

void FileLock::release() noexcept { windows_io::close_descriptor(std::exchange(fd_, -1)); }

void FileLock::remove_and_release() noexcept {
  if (fd_ < 0) return;
  const HANDLE handle = windows_io::handle_of(fd_);
  // Still held while the removal is set: the file goes once the last handle
  // to it is closed, and nobody opens it by its name meanwhile.
  if (still_at_name(handle, path_)) {
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof(remove));
  }
  release();
}

}  // namespace tessary::platform
