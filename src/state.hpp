#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "config.hpp"
#include "discord_presence.hpp"
#include "guarded.hpp"
#include "model/account_records.hpp"
#include "model/launch_records.hpp"
#include "model/settings_record.hpp"
#include "platform/child_process.hpp"
#include "server_status_cache.hpp"
#include "services/http_client.hpp"

namespace tessary {

inline constexpr char kUserAgent[] = "Tessary Launcher Next/" TESSARY_VERSION;

// The one application state, built once before any window exists and shared by
// every command for the life of the process. Each mutable member is guarded on
// its own; no lock is held across a network call.
struct AppState {
  HttpClient http_client;
  ApiEndpoints api_endpoints;
  UpdaterConfig updater_config;
  std::optional<DiscordSender> discord_sender;
  std::shared_ptr<Guarded<std::optional<model::AuthSession>>> session_slot;
  std::shared_ptr<Guarded<std::optional<model::UserProfile>>> profile_slot;
  std::shared_ptr<Guarded<model::LauncherSettings>> settings_slot;
  std::shared_ptr<Guarded<std::optional<model::LauncherProgress>>> progress_slot;
  std::shared_ptr<Guarded<ServerStatusCache>> server_status_cache;
  std::shared_ptr<std::atomic<bool>> game_running;
  std::shared_ptr<Guarded<std::unique_ptr<platform::ChildProcess>>> debug_console_child;
};

// Builds the state from the settings read at start-up: the HTTP client, the
// endpoint, update and Discord configuration (starting the presence worker),
// and the empty slots. A client that cannot be built ends the process.
std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings);

}  // namespace tessary
