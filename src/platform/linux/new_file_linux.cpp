/*
 * Creates files for writing that stay on disk only once `close` has succeeded. Until then the
 * object owns both the descriptor and the name, and destroying it or assigning over it removes the
 * file. A descriptor of -1 marks an object that no longer owns anything.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/fd_io.hpp"
#include "platform/new_file.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
  // A folder at the name is left alone: the open below fails on it.
  if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
    return std::unexpected(last_os_error());
  }
  // O_EXCL makes the open fail if something took the name again after the unlink, so an existing
  // file is never written to.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_os_error());
  return NewFile(path, fd);
}

// Unlike `create`, fails with EEXIST when the name is taken and leaves what is there untouched.
Result<NewFile> NewFile::create_new(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_os_error());
  return NewFile(path, fd);
}

NewFile::NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
}

Status NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  if (const int err = linux_io::write_all(fd_, bytes); err != 0) return std::unexpected(os_error(err));
  return {};
}

Status NewFile::close() {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  // Given up before closing, so that the destructor does not remove the finished file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    const Error error = last_os_error();
    unlink(path_.c_str());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace tessary::platform
