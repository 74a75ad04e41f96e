/*
 * Both update commands gather the HTTP client, the updater service and the application version
 * into one call record, pass it to the update module and turn its outcome into a command result.
 */
#include "commands/commands.hpp"
#include "model/launch_records.hpp"
#include "update/update_commands.hpp"

namespace tessary::commands {

namespace {

Result<update::UpdateCall> update_call(CommandContext& c) {
  // The pointer is dereferenced below, so an unregistered service has to fail here.
  if (!c.services.updater_service) return fail("the updater service is not available");
  return update::UpdateCall{c.services.http_client, *c.services.updater_service, c.app.app_version()};
}

}  // namespace

CommandResult check_launcher_update(CommandContext& c) {
  const auto result = TRY(update::check_launcher_update(TRY(update_call(c))));
  if (!result) return unit_result();
  return model::serialize_update_check_result(*result);
}

CommandResult download_and_install_launcher_update(CommandContext& c) {
  TRY(update::download_and_install_launcher_update(TRY(update_call(c)), *c.services.game_running, c.reporter));
  return unit_result();
}

}  // namespace tessary::commands
