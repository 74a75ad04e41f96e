#include "commands/commands.hpp"
#include "model/assembly_records.hpp"
#include "model/record_io.hpp"
#include "accounts/api.hpp"
#include "accounts/assemblies.hpp"

namespace tessary::commands {

CommandResult fetch_news(CommandContext& c) {
  auto reply = accounts::api_get(c.services.http_client, c.services.api_endpoints.news_url);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto items = model::read_value_as<std::vector<model::NewsItem>>(*reply);
  if (!items) return std::unexpected(std::move(items.error()).wrap("json conversion failed"));
  return json::to_compact_text(*items);
}

CommandResult fetch_assemblies(CommandContext& c) {
  auto reply = accounts::api_get(c.services.http_client, c.services.api_endpoints.assemblies_url);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto profiles = accounts::assemblies_from_reply(*reply);
  if (!profiles) return std::unexpected(std::move(profiles.error()));
  accounts::fill_server_statuses(*profiles, c.services.http_client, c.services.api_endpoints.status_url,
                            *c.services.server_status_cache);
  return json::to_compact_text(*profiles);
}

}  // namespace tessary::commands
