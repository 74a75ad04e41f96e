/*
 * Answers the commands that install, reset and launch the game, and those that read or clear its
 * progress and give the version. Installing and resetting share one argument decoder and pass the
 * work to the sync functions; launching passes a bundle of services along with the request. The
 * progress commands touch only a slot guarded by a lock.
 */
#include <fmt/core.h>

#include "base/text_escape.hpp"
#include "commands/commands.hpp"
#include "commands/launch_host.hpp"
#include "core/logging.hpp"
#include "core/settings_store.hpp"
#include "launch/launch_command.hpp"
#include "model/assembly_records.hpp"
#include "model/json_describe.hpp"
#include "model/launch_records.hpp"
#include "sync/assembly_folders.hpp"
#include "sync/authlib_agent.hpp"
#include "sync/install_assembly.hpp"

namespace tessary::commands {

namespace {

constexpr std::string_view kProgressPoisoned = "launcher progress state is poisoned";

// The arguments of the commands that work on one assembly's folders, in their
// decoding order: `profile`, then `gameDirectory`.
struct AssemblyArgs {
  model::ServerProfile profile;
  std::string game_directory;
};

// Stops at the first argument that does not decode, so when both are wrong the error is the one
// for the profile.
Result<AssemblyArgs> decode_assembly_args(CommandContext& c) {
  AssemblyArgs args{TRY(model::decode_server_profile_arg(c.name, c.args)), {}};
  args.game_directory = TRY(arg<std::string>(c, "gameDirectory"));
  return args;
}

}  // namespace

CommandResult get_launcher_progress(CommandContext& c) {
  // The lock is held until the body returns, so the record cannot change or vanish while it is
  // being written out.
  auto slot = c.services.progress_slot->lock();
  if (slot.poisoned()) return fail(std::string(kProgressPoisoned));
  // An empty slot is no error: the page gets null.
  if (!*slot) return unit_result();
  return model::serialize_launcher_progress(**slot);
}

CommandResult clear_launcher_progress(CommandContext& c) {
  auto slot = c.services.progress_slot->lock();
  if (slot.poisoned()) return fail(std::string(kProgressPoisoned));
  // Clearing a slot that is already empty succeeds as well.
  slot->reset();
  return unit_result();
}

CommandResult get_app_version(CommandContext& c) {
  std::string out;
  // A result must be JSON text, so the bare version is written as a JSON string.
  json::write_escaped_string(out, c.app.app_version());
  return out;
}

CommandResult install_assembly(CommandContext& c) {
  const AssemblyArgs args = TRY(decode_assembly_args(c));
  core::log_line_owned(fmt::format("[launcher.command] install_assembly start profile={} game_directory={}",
                                   args.profile.name, args.game_directory));
  // A copy of the signed-in player; the lock is not held while the install runs.
  const std::optional<model::UserProfile> user = c.services.accounts.profile();
  const sync::InstallContext context{c.services.http_client, c.services.api_endpoints, c.reporter, user,
                                     core::agent_jar_config_from_env()};
  auto report = sync::install_assembly(context, args.profile, args.game_directory);
  if (!report) {
    // The log gets the whole error chain. This has to come before the return, which moves the
    // error out of the report.
    core::log_line_owned(fmt::format("[launcher.command] install_assembly error: {}", report.error().chain()));
    return std::unexpected(std::move(report.error()));
  }
  core::log_line_owned(fmt::format("[launcher.command] install_assembly ok stage={} percent={} detail={}",
                                   report->stage, report->percent, json::debug_optional(report->detail)));
  // Its detail may hold a server's text, escaped as every text for the page.
  if (report->detail) report->detail = base::escape_controls(*report->detail);
  return model::serialize_launcher_progress(*report);
}

// The command table places this body on the main thread, so the dispatcher does not return until
// the reset is done.
CommandResult reset_assembly_files(CommandContext& c) {
  const AssemblyArgs args = TRY(decode_assembly_args(c));
  core::log_line_owned(fmt::format("[launcher.command] reset_assembly_files start profile={} game_directory={}",
                                   args.profile.name, args.game_directory));
  TRY(sync::reset_assembly_files_service(args.profile, args.game_directory));
  return unit_result();
}

CommandResult launch_minecraft(CommandContext& c) {
  // The request's settings complete missing keys as a stored record does.
  model::LaunchRequest defaults;
  // Without this, a settings key missing from the request would keep the value of a plain
  // LaunchRequest instead of the store's default.
  defaults.settings = core::SettingsStore::per_key_defaults();
  const model::LaunchRequest request = TRY(arg<model::LaunchRequest>(c, "request", std::move(defaults)));
  // A reference to the client in the services, so the lambda below, which captures it by
  // reference, does not depend on a local object of this body.
  const net::HttpClient& http = c.services.http_client;
  const launch::LaunchServices services{.http = http,
                                        .endpoints = c.services.api_endpoints,
                                        .host = make_launch_host(c.services, c.app, c.reporter),
                                        .agent_jar = [&http](std::string_view game_directory) {
                                          // Runs when the launch calls it, not while the bundle is
                                          // built, so the agent jar settings are obtained at that
                                          // moment and an error comes out through the launch.
                                          return sync::ensure_authlib_injector(game_directory, http,
                                                                               core::agent_jar_config_from_env());
                                        }};
  TRY(launch::launch_minecraft(services, request));
  return unit_result();
}

}  // namespace tessary::commands
