#include "app/startup.hpp"

#include "core/config_store.hpp"
#include "core/settings_store.hpp"

namespace tessary::app {

StartupState start_up(const std::function<void()>& after_env_files) {
  core::load_env_files();
  if (after_env_files) after_env_files();
  StartupState out;
  out.updater_service_config = core::updater_config_from_env();
  // Nothing of this process writes a file yet; an error here leaves the files.
  (void)core::remove_dead_temporaries();
  model::LauncherSettings settings = core::SettingsStore::read_at_startup();
  out.state = new_app_state(std::move(settings), out.updater_service_config);
  return out;
}

}  // namespace tessary::app
