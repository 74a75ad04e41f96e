#include <windows.h>

#include <charconv>

#include "platform/environment.hpp"
#include "platform/free_space.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder) {
  if (const auto injected = get_env(kTestFreeSpaceVariable)) {
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(injected->data(), injected->data() + injected->size(), bytes);
    if (ec == std::errc() && end == injected->data() + injected->size()) return bytes;
  }
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(windows_io::long_path(folder).c_str(), &available, nullptr, nullptr)) {
    return std::unexpected(last_os_error());
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace tessary::platform
