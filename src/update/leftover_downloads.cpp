/*
 * Ties each download folder to a process through the id in its name, so that a later start can
 * tell an abandoned folder from one in use. The name gives the downloading process, and a small
 * file inside may give the installer's; a folder is removed only when neither is found running.
 * The prefix built for new folders and the parser of old names must stay in step, since a name
 * that does not parse is left alone.
 */
#include "update/leftover_downloads.hpp"

#include <fmt/core.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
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
  // The dash must follow the digits directly: "{prefix}412-ab" gives 412, "{prefix}412x-ab" none.
  // The end is tested before `*end` is read, which would otherwise lie past the view.
  if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

// The process of the installer started from the folder, when it names one.
std::optional<long> installer_process(const std::filesystem::path& folder) {
  auto text = platform::read_private_file(folder / base::path_from_utf8(kInstallerProcessFile));
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.remove_suffix(1);
  long pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Here the digits must fill the whole text: "412\n" gives 412, "412 x" none.
  if (ec != std::errc() || pid <= 0 || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

}  // namespace

std::string update_folder_prefix() {
  return fmt::format("{}{}-", kDownloadFolderPrefix, platform::current_process_id());
}

void remove_leftover_update_folders() {
  for (const auto& folder : platform::own_private_temp_dirs(kDownloadFolderPrefix)) {
    const auto pid = folder_process(base::utf8_of(folder.filename()));
    // An id that the system has since given to another program also keeps its folder, until a
    // start that finds the id free.
    if (!pid || *pid == platform::current_process_id() || platform::process_exists(*pid)) continue;
    if (const auto installer = installer_process(folder); installer && platform::process_exists(*installer)) {
      core::log_line(fmt::format("[updater] kept the download folder {}: its installer (process {}) still runs",
                                 base::utf8_of(folder), *installer));
      continue;
    }
    // A folder that cannot be removed is only logged, so the loop still reaches the others.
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
