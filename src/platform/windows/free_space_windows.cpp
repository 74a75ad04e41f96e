/*
 * Tells how many bytes can still be written in a folder, unless free_space_stand_in supplies the
 * figure.
 */
#include <windows.h>

#include "platform/free_space.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder) {
  if (const auto stand_in = free_space_stand_in()) return *stand_in;
  ULARGE_INTEGER available{};
  // This count is the calling user's, so a disk quota can lower it.
  if (!GetDiskFreeSpaceExW(windows_io::long_path(folder).c_str(), &available, nullptr, nullptr)) {
    return std::unexpected(last_os_error());
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace tessary::platform
