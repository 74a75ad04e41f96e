#pragma once

#include <functional>
#include <memory>

#include "app/state.hpp"
#include "commands/platform_services.hpp"
#include "core/config.hpp"
#include "model/settings_record.hpp"

namespace tessary::app {

// The start-up steps that every front of the launcher shares, up to its
// windows: the `.env` files, the update configuration, the stored settings,
// the platform services (registered into `services`, the front's own, with
// the front's folder dialog) and the one state.
struct StartupState {
  std::unique_ptr<AppState> state;
};

// `after_env_files` runs once the `.env` files are in the environment, while
// no other thread runs yet.
StartupState start_up(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                      const std::function<void()>& after_env_files = {});

// Registers the platform services in their order: the folder dialog, link
// opening, and the updater set up from the update configuration.
void register_platform_services(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                                core::UpdaterConfig updater_config);

// The settings start-up begins with: the stored record, or the default record
// when settings.json is missing, cannot be read or is not a valid record.
model::LauncherSettings startup_settings();

}  // namespace tessary::app
