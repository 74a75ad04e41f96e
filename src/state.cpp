/*
 * Assembles the AppState from the given settings and from configuration read out of the
 * environment. The slots sit behind shared pointers, so a holder can keep one slot without owning
 * the whole state.
 */
#include "state.hpp"

#include <fmt/format.h>

#include "fatal.hpp"

namespace tessary {

namespace {

HttpClient build_http_client() {
  auto client = HttpClient::create(kUserAgent);
  if (!client) fatal_exit(fmt::format("failed to build the HTTP client: {}", client.error().chain()));
  return std::move(*client);
}

}  // namespace

std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings) {
  // Built first, so a failure ends the process before the Discord worker is started.
  HttpClient client = build_http_client();
  ApiEndpoints endpoints = api_urls_from_env();
  UpdaterConfig updater = updater_config_from_env();
  std::optional<DiscordSender> discord = start_discord_worker(discord_config_from_env());
  // The initializers are positional and must follow the member order of AppState. A pointer member
  // added at the end without one here would still compile and be null.
  return std::unique_ptr<AppState>(new AppState{
      std::move(client),
      std::move(endpoints),
      std::move(updater),
      std::move(discord),
      std::make_shared<Guarded<std::optional<model::AuthSession>>>(),
      std::make_shared<Guarded<std::optional<model::UserProfile>>>(),
      std::make_shared<Guarded<model::LauncherSettings>>(std::move(settings)),
      std::make_shared<Guarded<std::optional<model::LauncherProgress>>>(),
      std::make_shared<Guarded<ServerStatusCache>>(),
      std::make_shared<std::atomic<bool>>(false),
      std::make_shared<Guarded<std::unique_ptr<platform::ChildProcess>>>(),
  });
}

}  // namespace tessary
