/*
 * Opens a regular file for reads at any offset, with the size taken once at the open. The
 * descriptor passes to the returned object, which closes it; before that, each failing path closes
 * it by hand.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/random_access_file.hpp"

namespace tessary::platform {

namespace {

class LinuxRandomAccessFile final : public RandomAccessFile {
 public:
  LinuxRandomAccessFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~LinuxRandomAccessFile() override { close(fd_); }
  LinuxRandomAccessFile(const LinuxRandomAccessFile&) = delete;
  LinuxRandomAccessFile& operator=(const LinuxRandomAccessFile&) = delete;

  std::uint64_t size() const override { return size_; }

  // Fills the buffer unless the file ends first, so a count below `length` means the end was
  // reached. An offset past the end gives 0.
  Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const override {
    std::size_t done = 0;
    while (done < length) {
      // pread leaves the descriptor's own position alone, so calls do not disturb each other's
      // offsets.
      const ssize_t n = pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_os_error());
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<RandomAccessFile>> open_random_access(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO at the name is opened at once and then refused by the type check.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    close(fd);
    return std::unexpected(os_error(err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return std::unexpected(os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  return std::unique_ptr<RandomAccessFile>(
      std::make_unique<LinuxRandomAccessFile>(fd, static_cast<std::uint64_t>(st.st_size)));
}

}  // namespace tessary::platform
