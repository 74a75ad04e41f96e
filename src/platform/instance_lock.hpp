#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace tessary::platform {

// An exclusive lock on a file, held by one process at a time for as long as
// the object lives (the system lets it go when the process ends, however it
// ends). The file is created private (0600) when missing, never through a link.
class InstanceLock {
 public:
  // The lock, or none while another process holds it. Errors are the system's own.
  static Result<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tessary::platform
