#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "accounts/account_service.hpp"
#include "base/guarded.hpp"
#include "core/config.hpp"
#include "core/settings_store.hpp"
#include "model/launch_records.hpp"
#include "net/http_client.hpp"
#include "platform/child_process.hpp"
#include "presence/discord_presence.hpp"
#include "update/updater_service.hpp"

namespace tessary::commands {

// What the command bodies share for the life of the process, built once at
// start-up before any window exists and never moved (the account service
// uses the client and the endpoints beside it). Each mutable member is
// guarded on its own; no lock is held across a network call.
struct Services {
  Services(net::HttpClient client, core::ApiEndpoints endpoints, std::optional<presence::DiscordSender> discord,
           model::LauncherSettings stored_settings)
      : http_client(std::move(client)),
        api_endpoints(std::move(endpoints)),
        discord_sender(std::move(discord)),
        accounts(http_client, api_endpoints),
        settings(std::move(stored_settings)) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  net::HttpClient http_client;
  core::ApiEndpoints api_endpoints;
  std::optional<presence::DiscordSender> discord_sender;
  accounts::AccountService accounts;
  core::SettingsStore settings;
  std::shared_ptr<base::Guarded<std::optional<model::LauncherProgress>>> progress_slot =
      std::make_shared<base::Guarded<std::optional<model::LauncherProgress>>>();
  std::shared_ptr<std::atomic<bool>> game_running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<base::Guarded<std::unique_ptr<platform::ChildProcess>>> debug_console_child =
      std::make_shared<base::Guarded<std::unique_ptr<platform::ChildProcess>>>();
  // The application's updater service, registered at start-up.
  std::shared_ptr<const update::UpdaterService> updater_service;
};

}  // namespace tessary::commands
