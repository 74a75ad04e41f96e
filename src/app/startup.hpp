#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "model/settings_record.hpp"
#include "app/state.hpp"

namespace tessary::app {

// The start-up steps that every front of the launcher shares, up to its
// windows: the `.env` files, the update configuration (its public key is the
// updater service's), the stored settings and the one state.
struct StartupState {
  core::UpdaterConfig updater_service_config;
  std::unique_ptr<AppState> state;
};

// What the executable hands the updater service it registers: the installer
// kind marked into it, and (the headless driver under test only) the trust
// anchors of the update requests.
struct UpdaterMarks {
  std::string bundle_type = "unknown";
  std::optional<std::filesystem::path> ca_file;
};

// `after_env_files` runs once the `.env` files are in the environment, while
// no other thread runs yet. The updater service is registered with the update
// configuration and the key built into the executable.
StartupState start_up(const std::function<void()>& after_env_files = {}, UpdaterMarks updater = {});

// The settings start-up begins with: the stored record, or the default record
// when settings.json is missing, cannot be read or is not a valid record.
model::LauncherSettings startup_settings();

}  // namespace tessary::app
