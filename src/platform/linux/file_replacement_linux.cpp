/*
 * Replaces the content of an existing regular file in one step: begin opens a new file beside the
 * target, write fills it, and commit renames it over the target. An open fd_ marks a replacement
 * still pending, and discard deletes its temporary file. After a commit, failed or not, or after
 * being moved from, fd_ is -1, and write and commit answer EBADF.
 */
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/file_replacement.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<FileReplacement> FileReplacement::begin(const std::filesystem::path& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(os_error(EINVAL));
  static std::atomic<unsigned> counter{0};
  // A name already taken, say `.a.txt.120-0.new`, gives EEXIST and the next round tries
  // `.a.txt.120-1.new`; any other error ends the loop.
  for (;;) {
    auto temp =
        linux_io::folder_of(target) / fmt::format(".{}.{}-{}.new", target.filename().string(), getpid(), counter++);
    // Private until the content is complete; the target's mode comes at commit.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
    // 0644.
    if (fd >= 0) return FileReplacement(target, std::move(temp), fd, static_cast<unsigned>(st.st_mode & 07777));
    if (errno != EEXIST) return std::unexpected(last_os_error());
  }
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
  }
  return *this;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() noexcept {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temp_.c_str());
}

Status FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  if (const int err = linux_io::write_all(fd_, bytes); err != 0) return std::unexpected(os_error(err));
  return {};
}

Status FileReplacement::commit() {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  int err = 0;
  // Flushed before the rename, or a crash could leave the target's name on incomplete content.
  // errno is saved at once because discard's own calls may overwrite it.
  if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || fsync(fd_) != 0) err = errno;
  if (err == 0 && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    discard();
    return std::unexpected(os_error(err));
  }
  close(fd_);
  // Keeps the destructor from unlinking the temporary name, which the rename has already used up.
  fd_ = -1;
  linux_io::sync_folder_of(target_);
  return {};
}

}  // namespace tessary::platform
