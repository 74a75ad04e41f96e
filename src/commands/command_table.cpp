/*
 * Ties each command name to its body and to the place where that body runs. Work that may wait on
 * the network or the user is a Task, while local work such as settings is a LocalTask, so that a
 * long download cannot hold it up. The remaining bodies run on the main thread before the
 * dispatcher returns, so they have to be quick. A name may differ from its function: "register" is
 * a C++ keyword, so its body is register_account.
 */
#include "commands/command_table.hpp"

#include "commands/commands.hpp"

namespace tessary::commands {

const std::vector<CommandEntry>& command_table() {
  using P = Placement;
  // Built on the first call, which C++ guards against concurrent callers, and then shared, so the
  // returned reference stays valid between calls.
  static const std::vector<CommandEntry> table = {
      {"login", P::Task, login},
      {"register", P::Task, register_account},
      {"restore_session", P::LocalTask, restore_session},
      {"logout", P::LocalTask, logout},
      {"fetch_news", P::Task, fetch_news},
      {"fetch_assemblies", P::Task, fetch_assemblies},
      {"load_settings", P::LocalTask, load_settings},
      {"save_settings", P::LocalTask, save_settings},
      {"get_system_memory_mb", P::LocalTask, get_system_memory_mb},
      {"pick_game_directory", P::Task, pick_game_directory},
      {"get_optional_mods", P::Task, get_optional_mods},
      {"save_optional_mods", P::LocalTask, save_optional_mods},
      {"install_assembly", P::Task, install_assembly},
      {"launch_minecraft", P::Task, launch_minecraft},
      {"check_launcher_update", P::Task, check_launcher_update},
      {"download_and_install_launcher_update", P::Task, download_and_install_launcher_update},
      {"get_app_version", P::MainThread, get_app_version},
      {"close_window", P::MainThread, close_window},
      {"minimize_window", P::MainThread, minimize_window},
      {"start_window_drag", P::MainThread, start_window_drag},
      {"open_debug_terminal", P::MainThread, open_debug_terminal},
      {"close_debug_terminal", P::MainThread, close_debug_terminal},
      {"reset_assembly_files", P::MainThread, reset_assembly_files},
      {"get_launcher_progress", P::MainThread, get_launcher_progress},
      {"clear_launcher_progress", P::MainThread, clear_launcher_progress},
      {"update_discord_activity", P::MainThread, update_discord_activity},
      {"clear_discord_activity", P::MainThread, clear_discord_activity},
  };
  return table;
}

}  // namespace tessary::commands
