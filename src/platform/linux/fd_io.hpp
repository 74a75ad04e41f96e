#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::platform::linux_io {

// A descriptor closed when the object goes (or is reset); moved, never copied.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Both ends of a new pipe, neither inherited by a child unless duplicated
// onto one of its standard descriptors. Returns 0 or the errno value.
int open_cloexec_pipe(UniqueFd& read_end, UniqueFd& write_end);

// The folder a path names its file in ("." for a bare name).
std::filesystem::path folder_of(const std::filesystem::path& path);

// Flushes the folder of `path` to disk, so that a rename into it lasts;
// a folder that cannot be opened is passed over.
void sync_folder_of(const std::filesystem::path& path);

// Appends what is left of the descriptor to `out`, keeping `out` at most
// `limit` bytes; -1 when there is more, else 0 or the errno value.
int read_at_most(int fd, std::size_t limit, std::string& out);

// Writes all of `bytes` to the descriptor: one write call unless the system
// takes fewer bytes, interrupted calls retried. Returns 0 or the errno value.
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace tessary::platform::linux_io
