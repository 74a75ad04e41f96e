#include "app/state.hpp"

#include <fmt/format.h>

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
  net::HttpClient client = build_http_client();
  core::ApiEndpoints endpoints = core::api_urls_from_env();
  core::UpdaterConfig updater = core::updater_config_from_env();
  std::optional<presence::DiscordSender> discord = presence::start_discord_worker(core::discord_config_from_env());
  return std::unique_ptr<AppState>(new AppState{commands::Services{
      std::move(client),
      std::move(endpoints),
      std::move(updater),
      std::move(discord),
      std::make_shared<base::Guarded<std::optional<model::AuthSession>>>(),
      std::make_shared<base::Guarded<std::optional<model::UserProfile>>>(),
      std::make_shared<base::Guarded<model::LauncherSettings>>(std::move(settings)),
      std::make_shared<base::Guarded<std::optional<model::LauncherProgress>>>(),
      std::make_shared<base::Guarded<accounts::ServerStatusCache>>(),
      std::make_shared<std::atomic<bool>>(false),
      std::make_shared<base::Guarded<std::unique_ptr<platform::ChildProcess>>>(),
      nullptr,
  }});
}

}  // namespace tessary::app
