/*
 * Reads regular files and identifies them by a stamp of device, inode, size and times. The stamp
 * is taken from the open descriptor, not the name, so it describes the file being read even if the
 * name is later given to another. Sequential reads share the descriptor's position, which
 * `read_at` neither uses nor moves.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::platform {

namespace {

std::int64_t nanos(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// Includes the change time, which also moves when a program sets the modification time back after
// a write.
FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size), nanos(st.st_mtim), nanos(st.st_ctim)};
}

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) { return open_utf8(path.native()); }

Result<ReadOnlyFile> ReadOnlyFile::open_utf8(const std::string& path) { return open_utf8(path.c_str()); }

// A symbolic link as the last part of the path fails with ELOOP; links in the folders before it
// are followed.
Result<ReadOnlyFile> ReadOnlyFile::open_utf8(const char* path) {
  // Non-blocking, so that a FIFO at the name does not hold the open until a
  // writer comes. The flag stays: it changes nothing for a regular file, the
  // only kind of file kept open.
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_os_error());
  struct stat st {};
  // The first match decides: a failed fstat gives its errno, a folder EISDIR, another kind such as
  // a FIFO EINVAL, and a regular file 0.
  const int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err != 0) {
    close(fd);
    return std::unexpected(os_error(err));
  }
  return ReadOnlyFile(fd, stamp_of(st));
}

// Linux keeps no share modes: the open is the plain one.
Result<ReadOnlyFile> ReadOnlyFile::open_held(const std::filesystem::path& path) { return open(path); }

// The source is left with -1, so its destructor closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), opened_(other.opened_), opened_known_(other.opened_known_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    opened_ = other.opened_;
    opened_known_ = other.opened_known_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) close(fd_);
}

// One successful read per call, which may fill only part of the buffer; 0 for a non-empty buffer
// means the end of the file.
Result<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

// Repeats until the buffer is full or the file ends, so a short count means the end, unlike in
// `read`.
Result<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_os_error());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Status ReadOnlyFile::rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0) return std::unexpected(last_os_error());
  return {};
}

// Asks the system at each call, so growth since the open shows here.
Result<std::uint64_t> ReadOnlyFile::size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(st.st_size);
}

Result<FileStamp> ReadOnlyFile::stamp() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::unexpected(last_os_error());
  return stamp_of(st);
}

// Falls back to the present stamp when none from the open is known.
Result<FileStamp> ReadOnlyFile::opened_stamp() const {
  if (opened_known_) return opened_;
  return stamp();
}

// Wall-clock time since the epoch, the same scale as the file times in a stamp; it can jump when
// the system clock is set.
std::int64_t file_clock_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace tessary::platform
