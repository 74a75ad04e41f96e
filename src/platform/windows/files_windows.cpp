#include <fmt/core.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "base/path_text.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/wide_text.hpp"

// The user's private files live in the user's profile, whose folders only the
// user (and the system's administrators) may enter: what is made there
// inherits that access, so no permission is set here.

namespace tessary::platform {

namespace {

using windows_io::Found;
using windows_io::UniqueHandle;

Status fail_os(DWORD code) { return std::unexpected(os_error(static_cast<int>(code))); }

// What stands in the way of opening a private file, besides the system's errors.
constexpr DWORD kIsLink = 0xE0000001;
constexpr DWORD kNotRegular = 0xE0000002;

// Opens one of the user's private files without following a link at its name
// and only when it is a regular file. A folder gives the system's "Access is
// denied", as opening it as a file would.
DWORD open_private(const std::filesystem::path& path, DWORD access, DWORD disposition, UniqueHandle& out) {
  UniqueHandle file = windows_io::open_no_follow(path, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, disposition);
  if (!file.valid()) return GetLastError();
  switch (windows_io::kind_of(file.get())) {
    case Found::Regular:
      out = std::move(file);
      return 0;
    case Found::Link:
      return kIsLink;
    case Found::Folder:
      return ERROR_ACCESS_DENIED;
    case Found::Other:
      break;
  }
  return kNotRegular;
}

Error open_error(const std::filesystem::path& path, DWORD err) {
  if (err == kIsLink) return Error(fmt::format("{} is a symbolic link, which is not followed", base::utf8_of(path)));
  if (err == kNotRegular) return Error(fmt::format("{} is not a regular file", base::utf8_of(path)));
  return os_error(static_cast<int>(err));
}

Error too_large(const std::filesystem::path& path) {
  return Error(fmt::format("{} is larger than {} MiB", base::utf8_of(path), kMaxPrivateFileBytes >> 20));
}

// Creates a new file beside `path` for writing; its name goes to `temp`.
Result<UniqueHandle> open_temp_file(const std::filesystem::path& path, std::filesystem::path& temp) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    temp = path.parent_path() / temporary_file_name(base::utf8_of(path.filename()), current_process_id(), counter++);
    UniqueHandle file(CreateFileW(windows_io::long_path(temp).c_str(), GENERIC_WRITE | DELETE, windows_io::kShareAll,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return file;
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
      return std::unexpected(os_error(static_cast<int>(err)));
  }
}

void remove_quietly(const std::filesystem::path& path) { DeleteFileW(windows_io::long_path(path).c_str()); }

// Writes, flushes and closes; 0 or the first system error code.
DWORD finish_file(UniqueHandle file, std::string_view bytes) {
  DWORD err = windows_io::write_all(file.get(), bytes);
  if (err == 0 && !FlushFileBuffers(file.get())) err = GetLastError();
  if (!CloseHandle(file.release()) && err == 0) err = GetLastError();
  return err;
}

Result<std::filesystem::path> write_temp_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp;
  UniqueHandle file = TRY(open_temp_file(path, temp));
  if (const DWORD err = finish_file(std::move(file), bytes); err != 0) {
    remove_quietly(temp);
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  return temp;
}

// Moves the finished temporary file over `path`, written through to disk
// before it returns; a failed move removes the temporary file.
Status rename_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (!MoveFileExW(windows_io::long_path(temp).c_str(), windows_io::long_path(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    remove_quietly(temp);
    return fail_os(err);
  }
  return {};
}

// Creates the folder and its missing parents; 0, or the error code of the
// first level that could not be made. A folder that exists is left as it is.
DWORD make_dirs(const std::filesystem::path& dir) {
  if (CreateDirectoryW(windows_io::long_path(dir).c_str(), nullptr)) return 0;
  DWORD err = GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (const DWORD parent_err = make_dirs(parent); parent_err != 0 && parent_err != ERROR_ALREADY_EXISTS) {
        return parent_err;
      }
    }
    err = CreateDirectoryW(windows_io::long_path(dir).c_str(), nullptr) ? 0 : GetLastError();
  }
  return err;
}

// Opens for appending (each write lands at the end, whole), creating the file
// when it is missing.
DWORD open_for_append(const std::filesystem::path& path, UniqueHandle& out) {
  return open_private(path, FILE_APPEND_DATA, OPEN_ALWAYS, out);
}

}  // namespace

Status create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  const DWORD err = make_dirs(dir);
  if (err != 0 && err != ERROR_ALREADY_EXISTS) return fail_os(err);
  const DWORD attributes = GetFileAttributesW(windows_io::long_path(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail_os(err == 0 ? ERROR_DIRECTORY : err);
  return {};
}

bool path_present(const std::filesystem::path& path) {
  return GetFileAttributesW(windows_io::long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The attributes of the name itself: a link (a reparse point) is not followed.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(windows_io::long_path(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) !=
      0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueHandle file(CreateFileW(windows_io::long_path(path).c_str(), GENERIC_READ, windows_io::kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(last_os_error());
  std::string out;
  ULONGLONG size = 0;
  if (windows_io::size_of(file.get(), size) && size > 0 && size < out.max_size()) {
    out.reserve(static_cast<std::size_t>(size));
  }
  const DWORD err = windows_io::read_at_most(file.get(), out.max_size(), out);
  if (err != 0) return std::unexpected(os_error(static_cast<int>(err)));
  return out;
}

Result<std::string> read_private_file(const std::filesystem::path& path) {
  UniqueHandle file;
  if (const DWORD err = open_private(path, GENERIC_READ, OPEN_EXISTING, file); err != 0) {
    return std::unexpected(open_error(path, err));
  }
  ULONGLONG size = 0;
  if (!windows_io::size_of(file.get(), size)) return std::unexpected(last_os_error());
  if (size > kMaxPrivateFileBytes) return std::unexpected(too_large(path));
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  const DWORD err = windows_io::read_at_most(file.get(), kMaxPrivateFileBytes, out);
  if (err == windows_io::kMoreThanLimit) return std::unexpected(too_large(path));
  if (err != 0) return std::unexpected(os_error(static_cast<int>(err)));
  return out;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = TRY(write_temp_file(path, bytes));
  return rename_into_place(temp, path);
}

Status write_file_atomically_streamed(const std::filesystem::path& path,
                                      const std::function<Status(const ByteSink&)>& produce) {
  std::filesystem::path temp;
  UniqueHandle file = TRY(open_temp_file(path, temp));
  const HANDLE handle = file.get();
  const ByteSink sink = [handle](std::string_view bytes) -> Status {
    if (const DWORD err = windows_io::write_all(handle, bytes); err != 0) return fail_os(err);
    return {};
  };
  if (auto st = produce(sink); !st) {
    file.reset();
    remove_quietly(temp);
    return st;
  }
  if (const DWORD err = finish_file(std::move(file), {}); err != 0) {
    remove_quietly(temp);
    return fail_os(err);
  }
  return rename_into_place(temp, path);
}

Result<bool> create_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = TRY(write_temp_file(path, bytes));
  // A move without replacing fails when the name is taken, so an existing
  // file is never touched and a new one appears complete.
  const DWORD err =
      MoveFileExW(windows_io::long_path(temp).c_str(), windows_io::long_path(path).c_str(), MOVEFILE_WRITE_THROUGH)
          ? 0
          : GetLastError();
  if (err == 0) return true;
  remove_quietly(temp);
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  return std::unexpected(os_error(static_cast<int>(err)));
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueHandle file;
  if (const DWORD err = open_for_append(path, file); err != 0) {
    return fail(fmt::format("failed to open {}", base::utf8_of(path)), open_error(path, err));
  }
  if (const DWORD err = windows_io::append_all(file.get(), bytes); err != 0) return fail_os(err);
  return {};
}

Result<AppendOnlyFile> AppendOnlyFile::open(const std::filesystem::path& path) {
  UniqueHandle file;
  if (const DWORD err = open_for_append(path, file); err != 0) {
    return fail(fmt::format("failed to open {}", base::utf8_of(path)), open_error(path, err));
  }
  const int fd = windows_io::descriptor_of(std::move(file));
  if (fd < 0) return fail(fmt::format("failed to open {}", base::utf8_of(path)), os_error(ERROR_TOO_MANY_OPEN_FILES));
  return AppendOnlyFile(fd, path);
}

AppendOnlyFile::AppendOnlyFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&& other) noexcept {
  if (this != &other) {
    close_all();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

AppendOnlyFile::~AppendOnlyFile() { close_all(); }

void AppendOnlyFile::close_all() noexcept {
  windows_io::close_descriptor(fd_);
  fd_ = -1;
}

Status AppendOnlyFile::append(std::string_view bytes) {
  if (fd_ < 0) return fail_os(ERROR_INVALID_HANDLE);
  // The writes of this process are made one at a time: a write to the end of
  // the file is not whole against another one everywhere (wine finds the end
  // and then writes there, so two lines written at once can land on the same
  // place and one is lost). The callers write from several threads at once
  // (the log's lines are written outside its lock).
  static std::mutex* const writes = new std::mutex();
  std::lock_guard lock(*writes);
  if (const DWORD err = windows_io::append_all(windows_io::handle_of(fd_), bytes); err != 0) return fail_os(err);
  return {};
}

bool AppendOnlyFile::is_at(const std::filesystem::path& path) const {
  if (fd_ < 0) return false;
  const UniqueHandle named = windows_io::open_no_follow(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  windows_io::FileIdentity open_file, at_path;
  return named.valid() && windows_io::identity_of(windows_io::handle_of(fd_), open_file) &&
         windows_io::identity_of(named.get(), at_path) && open_file == at_path;
}

Status remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(windows_io::long_path(path).c_str())) return std::unexpected(last_os_error());
  return {};
}

}  // namespace tessary::platform
