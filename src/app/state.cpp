/*
 * Puts the application state together. The one-argument overload reads endpoints and Discord
 * settings from the environment and hands over to the other, which builds the HTTP client and
 * moves everything into the services.
 */
#include "app/state.hpp"

#include <fmt/core.h>

#include "core/fatal.hpp"

namespace tessary::app {

namespace {

net::HttpClient build_http_client() {
  auto client = net::HttpClient::create(kUserAgent);
  if (!client) core::fatal_exit(fmt::format("failed to build the HTTP client: {}", client.error().chain()));
  return std::move(*client);
}

}  // namespace

std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings) {
  core::ApiEndpoints endpoints = core::api_urls_from_env();
  return new_app_state(std::move(settings), std::move(endpoints),
                       presence::start_discord_worker(core::discord_config_from_env()));
}

std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings, core::ApiEndpoints endpoints,
                                        std::optional<presence::DiscordSender> discord) {
  net::HttpClient client = build_http_client();
  // The Services temporary initialises the member in place, so this form needs no move of
  // Services, as std::make_unique would.
  return std::unique_ptr<AppState>(new AppState{
      commands::Services(std::move(client), std::move(endpoints), std::move(discord), std::move(settings))});
}

}  // namespace tessary::app
