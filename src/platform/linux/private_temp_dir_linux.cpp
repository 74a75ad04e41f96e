#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/private_temp_dir.hpp"

namespace tessary::platform {

Result<std::filesystem::path> create_private_temp_dir(std::string_view prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes a new folder of mode 0700 or fails; it never takes an existing one.
  if (mkdtemp(name.data()) == nullptr) return std::unexpected(last_os_error());
  return std::filesystem::path(name);
}

}  // namespace tessary::platform
