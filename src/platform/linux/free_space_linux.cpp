/*
 * Reports the bytes still free to unprivileged users on the folder's file system, unless
 * free_space_stand_in supplies a value.
 */
#include <sys/statvfs.h>

#include "platform/free_space.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder) {
  if (const auto stand_in = free_space_stand_in()) return *stand_in;
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return std::unexpected(last_os_error());
  // f_bavail counts units of f_frsize: 1000 units of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace tessary::platform
