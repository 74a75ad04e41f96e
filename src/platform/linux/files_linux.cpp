#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/files.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::platform {

namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;
// Bits that let anyone but the owner in.
constexpr mode_t kOthersBits = 0077;

// Makes a file found open to the group or others private again. One that is
// not ours to change stays as it is.
void tighten(int fd, const struct stat& st) {
  if ((st.st_mode & kOthersBits) != 0) fchmod(fd, kPrivateFile);
}

// mkdir of one level; the mode is set again afterwards because the umask
// narrows the mode that mkdir takes.
int make_private_dir(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), kPrivateDir) != 0) return errno;
  chmod(dir.c_str(), kPrivateDir);
  return 0;
}

Status fail_os(int code) { return std::unexpected(os_error(code)); }

// Writes, flushes and closes a descriptor; returns 0 or the first errno value.
int write_and_close(int fd, std::string_view bytes, bool flush) {
  int err = linux_io::write_all(fd, bytes);
  if (err == 0 && flush && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Writes the bytes to a new private file beside `path`, flushed to disk, and
// returns its name; on failure nothing is left behind.
// Creates a new private file beside `path` for writing; its name goes to `temp`.
Result<int> open_temp_file(const std::filesystem::path& path, std::filesystem::path& temp) {
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  while (fd < 0) {
    temp = linux_io::folder_of(path) / temporary_file_name(path.filename().string(), getpid(), counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (fd < 0 && errno != EEXIST) return std::unexpected(last_os_error());
  }
  fchmod(fd, kPrivateFile);
  return fd;
}

Result<std::filesystem::path> write_temp_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp;
  const int fd = TRY(open_temp_file(path, temp));
  if (const int err = write_and_close(fd, bytes, true); err != 0) {
    unlink(temp.c_str());
    return std::unexpected(os_error(err));
  }
  return temp;
}

// Creates the folder and its missing parents; 0, or the errno value of the
// first level that could not be made. A folder that exists is left as it is.
int make_private_dirs(const std::filesystem::path& dir) {
  int err = make_private_dir(dir);
  if (err == ENOENT) {
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (const int parent_err = make_private_dirs(parent); parent_err != 0 && parent_err != EEXIST) return parent_err;
    }
    err = make_private_dir(dir);
  }
  return err;
}

// What stands in the way of opening a private file, besides the system's errors.
constexpr int kIsLink = -1;
constexpr int kNotRegular = -2;

// Opens one of the user's private files without following a link at its name
// and only when it is a regular file; one found open to others is made
// private again. 0 and the descriptor, or the errno value or kIsLink or
// kNotRegular. A folder gives EISDIR, as reading or writing it would.
int open_private_fd(const std::filesystem::path& path, int flags, int& fd) {
  // Without O_NONBLOCK, opening a FIFO would wait for its other end.
  fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return errno == ELOOP ? kIsLink : errno;
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
  if (err != 0) {
    close(fd);
    fd = -1;
    return err;
  }
  tighten(fd, st);
  // A regular file never blocks; the descriptor goes on without O_NONBLOCK.
  fcntl(fd, F_SETFL, flags & O_APPEND);
  return 0;
}

Error open_error(const std::filesystem::path& path, int err) {
  if (err == kIsLink) return Error(fmt::format("{} is a symbolic link, which is not followed", path.string()));
  if (err == kNotRegular) return Error(fmt::format("{} is not a regular file", path.string()));
  return os_error(err);
}

Error too_large(const std::filesystem::path& path) {
  return Error(fmt::format("{} is larger than {} MiB", path.string(), kMaxPrivateFileBytes >> 20));
}

}  // namespace

Status create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  const int err = make_private_dirs(dir);
  if (err != 0 && err != EEXIST) return fail_os(err);
  // The folder itself, found open to others, is made private again.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return std::unexpected(last_os_error());
  if (!S_ISDIR(st.st_mode)) return fail_os(err == 0 ? ENOTDIR : err);
  if ((st.st_mode & kOthersBits) != 0 && chmod(dir.c_str(), kPrivateDir) != 0) return std::unexpected(last_os_error());
  return {};
}

bool path_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  std::string out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  const int err = linux_io::read_at_most(fd, out.max_size(), out);
  close(fd);
  if (err != 0) return std::unexpected(os_error(err));
  return out;
}

Result<std::string> read_private_file(const std::filesystem::path& path) {
  int fd = -1;
  if (const int err = open_private_fd(path, O_RDONLY, fd); err != 0) return std::unexpected(open_error(path, err));
  std::string out;
  struct stat st {};
  int err = fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0 && static_cast<std::uintmax_t>(st.st_size) > kMaxPrivateFileBytes) err = -1;
  if (err == 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
    err = linux_io::read_at_most(fd, kMaxPrivateFileBytes, out);
  }
  close(fd);
  if (err < 0) return std::unexpected(too_large(path));
  if (err != 0) return std::unexpected(os_error(err));
  return out;
}

namespace {

// Renames a finished temporary file over `path` and makes the rename itself
// durable (the new content is complete either way); a failed rename removes
// the temporary file.
Status rename_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    return fail_os(err);
  }
  linux_io::sync_folder_of(path);
  return {};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = TRY(write_temp_file(path, bytes));
  return rename_into_place(temp, path);
}

Status write_file_atomically_streamed(const std::filesystem::path& path,
                                      const std::function<Status(const ByteSink&)>& produce) {
  std::filesystem::path temp;
  const int fd = TRY(open_temp_file(path, temp));
  const ByteSink sink = [fd](std::string_view bytes) -> Status {
    if (const int err = linux_io::write_all(fd, bytes); err != 0) return fail_os(err);
    return {};
  };
  if (auto st = produce(sink); !st) {
    close(fd);
    unlink(temp.c_str());
    return st;
  }
  if (const int err = write_and_close(fd, {}, true); err != 0) {
    unlink(temp.c_str());
    return fail_os(err);
  }
  return rename_into_place(temp, path);
}

Result<bool> create_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = TRY(write_temp_file(path, bytes));
  const int err = link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  unlink(temp.c_str());
  if (err == EEXIST) return false;
  if (err != 0) return std::unexpected(os_error(err));
  return true;
}

namespace {

// Opens for appending, creating the file private (0600) when it is missing.
int open_for_append(const std::filesystem::path& path, int& fd) {
  int err = open_private_fd(path, O_WRONLY | O_APPEND, fd);
  if (err == ENOENT) {
    // Made here: private whatever the umask.
    err = open_private_fd(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, fd);
    if (err == 0) fchmod(fd, kPrivateFile);
    if (err == EEXIST) err = open_private_fd(path, O_WRONLY | O_APPEND, fd);
  }
  return err;
}

}  // namespace

std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = -1;
  if (const int err = open_for_append(path, fd); err != 0) {
    return fail(fmt::format("failed to open {}", path.string()), open_error(path, err));
  }
  if (const int written = write_and_close(fd, bytes, false); written != 0) return fail_os(written);
  return {};
}

Result<AppendOnlyFile> AppendOnlyFile::open(const std::filesystem::path& path) {
  int fd = -1;
  if (const int err = open_for_append(path, fd); err != 0) {
    return fail(fmt::format("failed to open {}", path.string()), open_error(path, err));
  }
  AppendOnlyFile file(fd, path);
  struct stat open_file {};
  if (fstat(fd, &open_file) == 0) {
    file.identity_known_ = true;
    file.device_ = static_cast<std::uint64_t>(open_file.st_dev);
    file.number_ = static_cast<std::uint64_t>(open_file.st_ino);
  }
  return file;
}

AppendOnlyFile::AppendOnlyFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      identity_known_(other.identity_known_),
      device_(other.device_),
      number_(other.number_) {}

AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&& other) noexcept {
  if (this != &other) {
    close_all();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    identity_known_ = other.identity_known_;
    device_ = other.device_;
    number_ = other.number_;
  }
  return *this;
}

AppendOnlyFile::~AppendOnlyFile() { close_all(); }

void AppendOnlyFile::close_all() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Status AppendOnlyFile::append(std::string_view bytes) {
  if (fd_ < 0) return fail_os(EBADF);
  if (const int err = linux_io::write_all(fd_, bytes); err != 0) return fail_os(err);
  return {};
}

// One look at the name. A change watch (inotify) would spare it, but closing
// a watch waits for the kernel to let its marks go, which held every exit of
// the process up to 16 ms.
bool AppendOnlyFile::is_at(const std::filesystem::path& path) const {
  if (fd_ < 0 || !identity_known_) return false;
  struct stat named {};
  return lstat(path.c_str(), &named) == 0 && static_cast<std::uint64_t>(named.st_dev) == device_ &&
         static_cast<std::uint64_t>(named.st_ino) == number_;
}

Status remove_file(const std::filesystem::path& path) {
  if (unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace tessary::platform
