#include "sync/assembly_folders.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "core/config_store.hpp"
#include "core/game_folders.hpp"
#include "core/logging.hpp"

namespace tessary::sync {

Status reset_assembly_files_service(const model::ServerProfile& profile, std::string_view game_directory) {
  TRY(core::check_game_directory(game_directory));
  const std::filesystem::path data_dir = core::assembly_data_dir(game_directory, profile);
  const std::filesystem::path game_dir = core::assembly_game_dir(game_directory, profile);
  const auto busy = TRY(core::mark_assembly_busy(profile, game_directory));
  core::log_line_owned(fmt::format("reset_assembly_files profile={} data_dir={} game_dir={}", profile.name,
                                   base::utf8_of(data_dir), base::utf8_of(game_dir)));
  TRY(core::remove_dir_if_exists(data_dir));
  TRY(core::remove_dir_if_exists(game_dir));
  if (auto st = core::remove_config_file(core::optional_mods_selection_path(profile)); !st) {
    return fail("failed to delete optional mods selection", std::move(st.error()));
  }
  return {};
}

}  // namespace tessary::sync
