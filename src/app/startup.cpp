#include "app/startup.hpp"

#include "core/config_store.hpp"

namespace tessary::app {

model::LauncherSettings startup_settings() {
  auto stored = core::read_json_file<model::LauncherSettings>("settings.json");
  if (stored && *stored) return std::move(**stored);
  return model::default_launcher_settings();
}

StartupState start_up(const std::function<void()>& after_env_files) {
  core::load_env_files();
  if (after_env_files) after_env_files();
  StartupState out;
  out.updater_service_config = core::updater_config_from_env();
  model::LauncherSettings settings = startup_settings();
  out.state = new_app_state(std::move(settings));
  return out;
}

}  // namespace tessary::app
