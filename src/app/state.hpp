#pragma once

#include <memory>

#include "commands/services.hpp"
#include "model/settings_record.hpp"

namespace tessary::app {

inline constexpr char kUserAgent[] = "Tessary Launcher Next/" TESSARY_VERSION;

// The one application state, built once before any window exists and shared by
// every command for the life of the process.
struct AppState {
  commands::Services services;
};

// Builds the state from the settings read at start-up: the HTTP client, the
// endpoint and Discord configuration (starting the presence worker), the
// account service, the settings store and the empty slots. A client that
// cannot be built ends the process.
std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings);
// The same with the endpoints and the presence sender given (tests build a
// state without a presence worker this way).
std::unique_ptr<AppState> new_app_state(model::LauncherSettings settings, core::ApiEndpoints endpoints,
                                        std::optional<presence::DiscordSender> discord);

}  // namespace tessary::app
