#include "update/leftover_downloads.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/temporary_files.hpp"
#include "update/updater_service.hpp"

namespace tessary::update {

namespace {

// The process of a download folder's name, "{prefix}{pid}-{ending}"; none for
// another name.
std::optional<long> folder_process(std::string_view name) {
  if (!name.starts_with(kDownloadFolderPrefix)) return std::nullopt;
  name.remove_prefix(kDownloadFolderPrefix.size());
  long pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

}  // namespace

std::string update_folder_prefix() {
  return fmt::format("{}{}-", kDownloadFolderPrefix, platform::current_process_id());
}

void remove_leftover_update_folders() {
  for (const auto& folder : platform::own_private_temp_dirs(kDownloadFolderPrefix)) {
    const auto pid = folder_process(base::utf8_of(folder.filename()));
    if (!pid || *pid == platform::current_process_id() || platform::process_exists(*pid)) continue;
    std::error_code ec;
    platform::remove_tree(folder, ec);
    if (ec) {
      core::log_line(fmt::format("[updater] failed to remove the leftover download folder {}: {}",
                                 base::utf8_of(folder), ec.message()));
    } else {
      core::log_line(fmt::format("[updater] removed the leftover download folder {}", base::utf8_of(folder)));
    }
  }
}

}  // namespace tessary::update
