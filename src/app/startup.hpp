#pragma once

#include <functional>
#include <memory>

#include "app/state.hpp"
#include "core/config.hpp"

namespace tessary::app {

// The start-up steps that every front of the launcher shares, up to its
// windows: the `.env` files, the update configuration (read once: its public
// key is the updater service's, and the state keeps it for the update
// commands), the temporary files that dead writers left in the
// configuration folder, the stored settings and the one state.
struct StartupState {
  core::UpdaterConfig updater_service_config;
  std::unique_ptr<AppState> state;
};

// `after_env_files` runs once the `.env` files are in the environment, while
// no other thread runs yet.
StartupState start_up(const std::function<void()>& after_env_files = {});

}  // namespace tessary::app
