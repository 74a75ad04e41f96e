/*
 * Makes a file that is new at its path, writes to it and deletes it again unless close succeeds.
 * create first removes what has the name, while create_new fails if something is there. A NewFile
 * owns its descriptor, with fd_ at -1 once it is closed, discarded or moved from. Destruction and
 * move assignment discard an unclosed file.
 */
#include <windows.h>

#include <utility>

#include "platform/new_file.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
  const std::wstring name = windows_io::long_path(path);
  // A link at the name is removed itself; a folder is left alone (the create
  // below fails on it).
  if (!DeleteFileW(name.c_str())) {
    DWORD err = GetLastError();
    // A read-only file goes too, as it would on Linux.
    if (err == ERROR_ACCESS_DENIED && SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL)) {
      err = DeleteFileW(name.c_str()) ? 0 : GetLastError();
    }
    // A missing file is fine. A missing folder or a refused delete is passed over here, because
    // the create below fails on it and reports it.
    if (err != 0 && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_ACCESS_DENIED) {
      return std::unexpected(os_error(static_cast<int>(err)));
    }
  }
  // CREATE_NEW fails if another process has put something at the name since the delete, so an
  // existing file is never written to.
  windows_io::UniqueHandle file(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, windows_io::kShareAll, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::unexpected(last_os_error());
  const int fd = windows_io::descriptor_of(std::move(file));
  if (fd < 0) {
    // The file already exists by now and no NewFile will own it, so it is removed by name.
    DeleteFileW(name.c_str());
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  return NewFile(path, fd);
}

Result<NewFile> NewFile::create_new(const std::filesystem::path& path) {
  windows_io::UniqueHandle file(CreateFileW(windows_io::long_path(path).c_str(), GENERIC_WRITE | DELETE,
                                            windows_io::kShareAll, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::unexpected(last_os_error());
  const int fd = windows_io::descriptor_of(std::move(file));
  if (fd < 0) {
    DeleteFileW(windows_io::long_path(path).c_str());
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  return NewFile(path, fd);
}

NewFile::NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted, if not closed, before the other one is taken over.
    discard();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() noexcept {
  if (fd_ < 0) return;
  windows_io::close_descriptor(std::exchange(fd_, -1));
  DeleteFileW(windows_io::long_path(path_).c_str());
}

// A failed write leaves the file open: drop the object rather than close it to get rid of the
// partial file.
Status NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  if (const DWORD err = windows_io::write_all(windows_io::handle_of(fd_), bytes); err != 0) {
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  return {};
}

Status NewFile::close() {
  if (fd_ < 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  // Cleared first, so that the destructor leaves the finished file alone. For the same reason a
  // failed close has to delete the file here. A second close gets ERROR_INVALID_HANDLE.
  const int fd = std::exchange(fd_, -1);
  if (const DWORD err = windows_io::close_descriptor(fd); err != 0) {
    DeleteFileW(windows_io::long_path(path_).c_str());
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  return {};
}

}  // namespace tessary::platform
