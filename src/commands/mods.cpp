/*
 * Serves the page's choice of optional mods for one server profile: one command joins the fetched
 * list, filtered for the profile, with the stored selection, and the other stores a new selection.
 */
#include "commands/commands.hpp"
#include "model/assembly_records.hpp"
#include "model/optional_mod_records.hpp"
#include "sync/optional_mods.hpp"

namespace tessary::commands {

CommandResult get_optional_mods(CommandContext& c) {
  const model::ServerProfile profile = TRY(model::decode_server_profile_arg(c.name, c.args));
  // Fetched first, so a failed request ends the command before the stored selection is loaded.
  auto mods =
      TRY(sync::fetch_optional_mods(c.services.http_client, c.services.api_endpoints.optional_mods_url, profile));
  model::OptionalModsView view{sync::filter_optional_mods_for_profile(std::move(mods), profile),
                               sync::load_optional_mods_selection(profile)};
  return model::optional_mods_view_response_body(std::move(view));
}

CommandResult save_optional_mods(CommandContext& c) {
  const model::ServerProfile profile = TRY(model::decode_server_profile_arg(c.name, c.args));
  // Decoded before anything is saved, so a malformed list leaves the stored selection as it was.
  const auto selected = TRY(arg<std::vector<std::string>>(c, "selected"));
  TRY(sync::save_optional_mods_selection(profile, selected));
  return unit_result();
}

}  // namespace tessary::commands
