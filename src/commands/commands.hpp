#pragma once

#include <cstdint>
#include <optional>

#include "commands/command.hpp"
#include "model/command_args.hpp"

// The bodies of the page's commands, one file per area.
namespace tessary::commands {

// accounts and news
CommandResult login(CommandContext& c);
CommandResult register_account(CommandContext& c);
CommandResult restore_session(CommandContext& c);
CommandResult logout(CommandContext& c);
CommandResult fetch_news(CommandContext& c);
CommandResult fetch_assemblies(CommandContext& c);

// settings
CommandResult load_settings(CommandContext& c);
CommandResult save_settings(CommandContext& c);
CommandResult get_system_memory_mb(CommandContext& c);
CommandResult pick_game_directory(CommandContext& c);

// optional mods, installation, launch
CommandResult get_optional_mods(CommandContext& c);
CommandResult save_optional_mods(CommandContext& c);
CommandResult install_assembly(CommandContext& c);
CommandResult reset_assembly_files(CommandContext& c);
CommandResult launch_minecraft(CommandContext& c);
CommandResult get_launcher_progress(CommandContext& c);
CommandResult clear_launcher_progress(CommandContext& c);

// presence
CommandResult update_discord_activity(CommandContext& c);
CommandResult clear_discord_activity(CommandContext& c);

// update and version
CommandResult check_launcher_update(CommandContext& c);
CommandResult download_and_install_launcher_update(CommandContext& c);
CommandResult get_app_version(CommandContext& c);

// window and debug console
CommandResult close_window(CommandContext& c);
CommandResult minimize_window(CommandContext& c);
CommandResult start_window_drag(CommandContext& c);
CommandResult open_debug_terminal(CommandContext& c);
CommandResult close_debug_terminal(CommandContext& c);

// Asks the debug console to end when one runs, empties its slot and returns
// at once (it is killed 2 s later if still there, and reaped when it ends);
// never fails.
void stop_debug_console(Services& services);

// The memory figure that `get_system_memory_mb` reports for the system's total.
std::uint64_t memory_mb_from_total(std::optional<std::uint64_t> total);

// The result of a body without a value.
inline CommandResult unit_result() { return std::string("null"); }

// Decodes one JSON argument of the call; the argument-error text on failure.
template <class T>
Result<T> arg(const CommandContext& c, std::string_view key, T defaults = T{}) {
  return model::decode_arg<T>(c.name, c.args, key, std::move(defaults));
}

}  // namespace tessary::commands
