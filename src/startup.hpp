#pragma once

#include <memory>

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

StartupState start_up();

// The settings start-up begins with: the stored record, or the default record
// when settings.json is missing, cannot be read or is not a valid record.
model::LauncherSettings startup_settings();

}  // namespace tessary
