/*
 * Identifies the entry at a path by its volume and file index, a link counting as itself; gives
 * nothing when it cannot be opened or queried.
 */
#include <windows.h>

#include "platform/file_identity.hpp"
#include "platform/windows/file_open.hpp"

namespace tessary::platform {

std::optional<FileIdentity> entry_identity(const std::filesystem::path& path) {
  const windows_io::UniqueHandle handle = windows_io::open_no_follow(path, 0, OPEN_EXISTING);
  windows_io::FileIdentity identity{};
  if (!handle.valid() || !windows_io::identity_of(handle.get(), identity)) return std::nullopt;
  return FileIdentity{identity.volume, identity.index};
}

}  // namespace tessary::platform
