#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "accounts/server_status_cache.hpp"
#include "base/guarded.hpp"
#include "core/config.hpp"
#include "model/account_records.hpp"
#include "model/launch_records.hpp"
#include "model/settings_record.hpp"
#include "net/http_client.hpp"
#include "platform/child_process.hpp"
#include "presence/discord_presence.hpp"
#include "update/updater_service.hpp"

namespace tessary::commands {

// What the command bodies share for the life of the process, built once at
// start-up before any window exists. Each mutable member is guarded on its
// own; no lock is held across a network call.
struct Services {
  net::HttpClient http_client;
  core::ApiEndpoints api_endpoints;
  core::UpdaterConfig updater_config;
  std::optional<presence::DiscordSender> discord_sender;
  std::shared_ptr<base::Guarded<std::optional<model::AuthSession>>> session_slot;
  std::shared_ptr<base::Guarded<std::optional<model::UserProfile>>> profile_slot;
  std::shared_ptr<base::Guarded<model::LauncherSettings>> settings_slot;
  std::shared_ptr<base::Guarded<std::optional<model::LauncherProgress>>> progress_slot;
  std::shared_ptr<base::Guarded<accounts::ServerStatusCache>> server_status_cache;
  std::shared_ptr<std::atomic<bool>> game_running;
  std::shared_ptr<base::Guarded<std::unique_ptr<platform::ChildProcess>>> debug_console_child;
  // The application's updater service, registered at start-up.
  std::shared_ptr<const update::UpdaterService> updater_service;
};

}  // namespace tessary::commands
