#include <fmt/format.h>

#include "commands/commands.hpp"
#include "core/logging.hpp"
#include "model/launch_records.hpp"
#include "sync/assembly_folders.hpp"

namespace tessary::commands {

namespace {
constexpr std::string_view kProgressPoisoned = "launcher progress state is poisoned";
}

CommandResult get_launcher_progress(CommandContext& c) {
  auto slot = c.services.progress_slot->lock();
  if (slot.poisoned()) return fail(std::string(kProgressPoisoned));
  if (!*slot) return unit_result();
  return model::serialize_launcher_progress(**slot);
}

CommandResult clear_launcher_progress(CommandContext& c) {
  auto slot = c.services.progress_slot->lock();
  if (slot.poisoned()) return fail(std::string(kProgressPoisoned));
  slot->reset();
  return unit_result();
}

CommandResult get_app_version(CommandContext& c) {
  std::string out;
  json::write_escaped_string(out, c.app.app_version());
  return out;
}

}  // namespace tessary::commands

namespace tessary::commands {

namespace {

// The arguments of the commands that work on one assembly's folders, in their
// decoding order: `profile`, then `gameDirectory`.
struct AssemblyArgs {
  model::ServerProfile profile;
  std::string game_directory;
};

Result<AssemblyArgs> decode_assembly_args(CommandContext& c) {
  auto profile = model::decode_server_profile_arg(c.name, c.args);
  if (!profile) return std::unexpected(std::move(profile.error()));
  AssemblyArgs args{std::move(*profile), {}};
  if (auto st = decode_into(c, "gameDirectory", args.game_directory); !st) return std::unexpected(st.error());
  return args;
}

}  // namespace

CommandResult install_assembly(CommandContext& c) {
  auto args = decode_assembly_args(c);
  if (!args) return std::unexpected(std::move(args.error()));
  return not_available(c.name);
}

CommandResult reset_assembly_files(CommandContext& c) {
  auto args = decode_assembly_args(c);
  if (!args) return std::unexpected(std::move(args.error()));
  core::log_line_owned(fmt::format("[launcher.command] reset_assembly_files start profile={} game_directory={}",
                                   args->profile.name, args->game_directory));
  // The page is handed the outermost text alone; nothing is logged on failure.
  if (auto st = sync::reset_assembly_files_service(args->profile, args->game_directory); !st) {
    return fail(st.error().message());
  }
  return unit_result();
}

CommandResult launch_minecraft(CommandContext& c) {
  model::LaunchRequest request;
  if (auto st = decode_into(c, "request", request); !st) return std::unexpected(st.error());
  return not_available(c.name);
}

}  // namespace tessary::commands
