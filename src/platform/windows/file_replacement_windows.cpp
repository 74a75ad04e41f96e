/*
 * Replaces an existing regular file by writing a new one beside it and moving that over the
 * target. begin checks the target and creates the temporary file, write adds bytes in order, and
 * commit flushes, sets the attributes, closes and moves. Until the move the target keeps its old
 * content. fd_ doubles as the state: while it is not negative, the object owns a temporary file
 * that discard, also run by the destructor, will delete. After commit or a move away it is -1, and
 * write and commit fail with ERROR_INVALID_HANDLE.
 */
#include <fmt/core.h>
#include <windows.h>

#include <atomic>
#include <utility>

#include "base/path_text.hpp"
#include "platform/file_replacement.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/wide_text.hpp"

// On Windows the target's permissions are its access list, which the new file
// inherits from the folder as the target did; what is carried over at commit
// are the target's attributes (hidden, system, archive, not indexed). A
// read-only target stays read-only but cannot be replaced: the move fails with
// the system's "Access is denied".

namespace tessary::platform {

namespace {

// Used as a mask, so other bits are dropped: read-only, hidden and archive (0x23) leave hidden and
// archive (0x22).
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

Result<FileReplacement> FileReplacement::begin(const std::filesystem::path& target) {
  {
    const windows_io::UniqueHandle existing = windows_io::open_no_follow(target, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (!existing.valid()) return std::unexpected(last_os_error());
    if (windows_io::kind_of(existing.get()) != windows_io::Found::Regular) {
      return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    }
  }
  const DWORD attributes = GetFileAttributesW(windows_io::long_path(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  // Shared by all calls in the process, so two replacements of one target get different names. For
  // a.txt in process 12 the first is .a.txt.12-0.new; if that name is taken, CREATE_NEW fails and
  // the loop tries the next number.
  static std::atomic<unsigned> counter{0};
  for (;;) {
    auto temp = target.parent_path() /
                fmt::format(".{}.{}-{}.new", base::utf8_of(target.filename()), current_process_id(), counter++);
    windows_io::UniqueHandle file(CreateFileW(windows_io::long_path(temp).c_str(), GENERIC_WRITE | DELETE,
                                              windows_io::kShareAll, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.valid()) {
      const int fd = windows_io::descriptor_of(std::move(file));
      // descriptor_of has closed the handle by now, so only the name is left to remove.
      if (fd < 0) {
        DeleteFileW(windows_io::long_path(temp).c_str());
        return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
      }
      return FileReplacement(target, std::move(temp), fd, static_cast<unsigned>(attributes & kCarriedAttributes));
    }
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
      return std::unexpected(os_error(static_cast<int>(err)));
  }
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    // The temporary file held so far must go first, or overwriting temp_ would leave it behind in
    // the folder.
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
  // Setting fd_ to -1 makes a second call do nothing.
  windows_io::close_descriptor(std::exchange(fd_, -1));
  DeleteFileW(windows_io::long_path(temp_).c_str());
}

Status FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  if (const DWORD err = windows_io::write_all(windows_io::handle_of(fd_), bytes); err != 0) {
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  return {};
}

Status FileReplacement::commit() {
  if (fd_ < 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  // Flushed before the move, so that the target's name is not given to content that is still only
  // in memory.
  DWORD err = FlushFileBuffers(windows_io::handle_of(fd_)) ? 0 : GetLastError();
  if (err == 0) {
    FILE_BASIC_INFO basic{};
    // Zero here would mean leaving the attributes as they are, so a target with none of the
    // carried ones needs FILE_ATTRIBUTE_NORMAL. The times stay zero and are thus unchanged.
    basic.FileAttributes = mode_ == 0 ? FILE_ATTRIBUTE_NORMAL : mode_;
    if (!SetFileInformationByHandle(windows_io::handle_of(fd_), FileBasicInfo, &basic, sizeof(basic))) {
      err = GetLastError();
    }
  }
  if (err != 0) {
    discard();
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  // From here discard does nothing, so a failed move has to delete the temporary file itself.
  windows_io::close_descriptor(std::exchange(fd_, -1));
  // Written through: the move is on disk when it returns.
  if (!MoveFileExW(windows_io::long_path(temp_).c_str(), windows_io::long_path(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read before DeleteFileW, which may replace the last error.
    err = GetLastError();
    DeleteFileW(windows_io::long_path(temp_).c_str());
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  return {};
}

}  // namespace tessary::platform
