#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::platform {

namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

bool is_dir(const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Writes the bytes to a new private file beside `path`, flushed to disk, and
// returns its name; on failure nothing is left behind.
Result<std::filesystem::path> write_temp_file(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp;
  int fd = -1;
  while (fd < 0) {
    temp = folder_of(path) / temporary_file_name(path.filename().string(), getpid(), counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (fd < 0 && errno != EEXIST) return std::unexpected(last_os_error());
  }
  fchmod(fd, kPrivateFile);
  if (const int err = write_and_close(fd, bytes, true); err != 0) {
    unlink(temp.c_str());
    return std::unexpected(os_error(err));
  }
  return temp;
}

}  // namespace

Status create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  int err = make_private_dir(dir);
  if (err == ENOENT) {
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (auto st = create_private_dirs(parent); !st) return st;
    }
    err = make_private_dir(dir);
  }
  if (err == 0 || (err == EEXIST && is_dir(dir))) return {};
  return fail_os(err);
}

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  std::string out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      return std::unexpected(os_error(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temp = write_temp_file(path, bytes);
  if (!temp) return std::unexpected(std::move(temp.error()));
  if (rename(temp->c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(temp->c_str());
    return fail_os(err);
  }
  // Make the rename itself durable; the new content is complete either way.
  if (const int dfd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

Result<bool> create_private_file(const std::filesystem::path& path, std::string_view bytes) {
  auto temp = write_temp_file(path, bytes);
  if (!temp) return std::unexpected(std::move(temp.error()));
  const int err = link(temp->c_str(), path.c_str()) == 0 ? 0 : errno;
  unlink(temp->c_str());
  if (err == EEXIST) return false;
  if (err != 0) return std::unexpected(os_error(err));
  return true;
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (fd >= 0) {
      fchmod(fd, kPrivateFile);
    } else if (errno == EEXIST) {
      fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
  }
  if (fd < 0) return std::unexpected(Error(fmt::format("failed to open {}", path.string()), last_os_error()));
  if (const int err = write_and_close(fd, bytes, false); err != 0) return fail_os(err);
  return {};
}

Status remove_file(const std::filesystem::path& path) {
  if (unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace tessary::platform
