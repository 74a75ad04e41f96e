#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// A file that a download streams into. Whatever stood at its name that is
// not a folder is removed first (a link itself, never what it points to);
// the file is then created anew, exclusively and never through a link,
// private to the user (0600). Until `close` succeeded, dropping it (or
// `discard`) removes the file again. Errors are the system's own.
class NewFile {
 public:
  static Result<NewFile> create(const std::filesystem::path& path);
  // The same at a name that must be free: whatever stands there (a link too)
  // fails it with the system's "file exists", and nothing is removed.
  static Result<NewFile> create_new(const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  Status write(std::string_view bytes);
  // Closes the file, which then stays; a failure of the last writes shows here.
  Status close();
  // Closes and removes the file.
  void discard() noexcept;

 private:
  NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace tessary::platform
