#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace tessary::platform {

// An exclusive lock on a file that processes share a folder through: one
// holder at a time, also within one process (each lock opens the file anew),
// let go when the object goes or its process ends, however it ends. The file
// is created private (0600) when missing, never through a link. A lock taken
// on a file that was removed or replaced at its name meanwhile is let go and
// taken again on the file that stands there now, so that a holder may remove
// the file (remove_and_release) without a later holder locking a file of
// another name.
class FileLock {
 public:
  // The lock, or none while another holder has it. Errors are the system's own.
  static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  const std::filesystem::path& path() const { return path_; }
  // Removes the file at its name and lets go of the lock; a waiting holder
  // then makes the file anew.
  void remove_and_release() noexcept;

 private:
  FileLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void release() noexcept;

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace tessary::platform
