#include <sys/statvfs.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/free_space.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder) {
  if (const char* injected = std::getenv(std::string(kTestFreeSpaceVariable).c_str()); injected != nullptr) {
    const std::string_view text(injected);
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (ec == std::errc() && end == text.data() + text.size()) return bytes;
  }
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace tessary::platform
