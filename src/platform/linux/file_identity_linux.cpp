/*
 * Identifies a directory entry by device and inode number, taking a symbolic link as itself;
 * nothing when lstat fails.
 */
#include <sys/stat.h>

#include "platform/file_identity.hpp"

namespace tessary::platform {

std::optional<FileIdentity> entry_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace tessary::platform
