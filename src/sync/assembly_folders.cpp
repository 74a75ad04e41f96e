#include "sync/assembly_folders.hpp"

#include <fmt/core.h>

#include <optional>
#include <system_error>

#include "base/path_text.hpp"
#include "core/assembly_lock.hpp"
#include "core/config_store.hpp"
#include "core/game_folders.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/os_error.hpp"

namespace tessary::sync {

namespace {

// The highest of the folder and its parents that is missing; none when the
// folder stands.
std::optional<std::filesystem::path> first_missing(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    std::error_code ec;
    if (platform::entry_type(at, ec) != std::filesystem::file_type::not_found) break;
    missing = at;
  }
  return missing;
}

// The data folder's lock, taken without waiting (the reset runs on the main
// thread): none when the folder cannot be made, where no launcher can have
// placed anything; "another launcher is installing {name}" while one holds it.
Result<std::optional<core::AssemblyLock>> lock_for_reset(const model::ServerProfile& profile,
                                                         const core::AssemblyFolders& folders) {
  std::error_code ec;
  std::filesystem::create_directories(folders.data_dir, ec);
  if (ec) return std::optional<core::AssemblyLock>();
  core::AssemblyLock lock = TRY(core::lock_assembly_folder(profile, folders, std::chrono::milliseconds(0)));
  return std::optional<core::AssemblyLock>(std::move(lock));
}

// Everything in the data folder but the held lock file, which goes last.
Status remove_data_folder(const std::filesystem::path& data_dir, const std::optional<core::AssemblyLock>& lock) {
  if (!lock) return core::remove_dir_if_exists(data_dir);
  const auto failed = [&data_dir](int code) {
    return fail(fmt::format("failed to remove {}", base::utf8_of(data_dir)), platform::os_error(code));
  };
  std::error_code ec;
  std::filesystem::directory_iterator it(data_dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == core::kAssemblyLockFileName) continue;
    std::error_code remove_ec;
    platform::remove_tree(it->path(), remove_ec);
    if (remove_ec) return failed(remove_ec.value());
  }
  if (ec) return failed(ec.value());
  return {};
}

}  // namespace

Status reset_assembly_files_service(const model::ServerProfile& profile, std::string_view game_directory) {
  TRY(core::check_game_directory(game_directory));
  const core::AssemblyFolders folders = core::assembly_folders(game_directory, profile);
  const std::filesystem::path& data_dir = folders.data_dir;
  const std::filesystem::path& game_dir = folders.game_dir;
  const auto busy = TRY(core::mark_assembly_busy(folders));
  core::log_line_owned(fmt::format("reset_assembly_files profile={} data_dir={} game_dir={}", profile.name,
                                   base::utf8_of(data_dir), base::utf8_of(game_dir)));
  // Folders made only to hold the lock go again with it.
  const std::optional<std::filesystem::path> made = first_missing(data_dir);
  std::optional<core::AssemblyLock> lock = TRY(lock_for_reset(profile, folders));
  TRY(remove_data_folder(data_dir, lock));
  const Status game = core::remove_dir_if_exists(game_dir);
  // The data folder goes with its lock file once nothing else of the
  // assembly's is left to remove (a launcher that waits for the lock then
  // makes both anew); a failure there leaves the data folder as emptied.
  if (lock) {
    lock->remove_and_release();
    for (std::filesystem::path at = data_dir; at.has_relative_path(); at = at.parent_path()) {
      std::error_code ec;
      if (!std::filesystem::remove(at, ec) || at == made || !made) break;
    }
  }
  TRY(game);
  if (auto st = core::remove_config_file(core::optional_mods_selection_path(profile)); !st) {
    return fail("failed to delete optional mods selection", std::move(st.error()));
  }
  return {};
}

}  // namespace tessary::sync
