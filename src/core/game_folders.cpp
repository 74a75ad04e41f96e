#include "core/game_folders.hpp"

#include <system_error>

#include "platform/os_error.hpp"

namespace tessary::core {

Status create_folder(const std::filesystem::path& folder, std::string failure) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(std::move(failure), platform::os_error(ec.value()));
  return {};
}

}  // namespace tessary::core
