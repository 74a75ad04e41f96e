#pragma once

#include <functional>
#include <memory>

#include "app_context.hpp"
#include "config.hpp"
#include "model/settings_record.hpp"
#include "state.hpp"

namespace tessary {

// The start-up steps that every front of the launcher shares, up to its
// windows: the `.env` files, the update configuration (its public key is the
// updater service's), the stored settings and the one state.
struct StartupState {
  UpdaterConfig updater_service_config;
  std::unique_ptr<AppState> state;
};

// `after_env_files` runs once the `.env` files are in the environment, while
// no other thread runs yet.
StartupState start_up(const std::function<void()>& after_env_files = {});

// The settings start-up begins with: the stored record, or the default record
// when settings.json is missing, cannot be read or is not a valid record.
model::LauncherSettings startup_settings();

// Builds the application context around the asset table on a thread of its
// own with a stack of CONTEXT_THREAD_STACK_BYTES, and waits for it. A thread
// that cannot be started, or a context that fails on it, ends the process.
AppContext build_app_context_on_thread(EmbeddedAssetTable assets);

}  // namespace tessary
