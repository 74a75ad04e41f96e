#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// Replaces an existing file atomically with new content: the content goes to
// a new file in the same folder, which is flushed to disk, given the target's
// permission bits and renamed over the target. Until `commit` the target is
// untouched; a replacement dropped without commit removes its new file.
class FileReplacement {
 public:
  // The target must be an existing regular file (not a link).
  static Result<FileReplacement> begin(const std::filesystem::path& target);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::string_view bytes);
  // Flushes, sets the mode, renames over the target and flushes the folder.
  Status commit();

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temp, int fd, unsigned mode)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), mode_(mode) {}
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  unsigned mode_ = 0;
};

}  // namespace tessary::platform
