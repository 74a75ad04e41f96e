#include "startup.hpp"

#include "config_store.hpp"

namespace tessary {

model::LauncherSettings startup_settings() {
  auto stored = read_json_file<model::LauncherSettings>("settings.json");
  if (stored && *stored) return std::move(**stored);
  return model::default_launcher_settings();
}

StartupState start_up() {
  load_env_files();
  StartupState out;
  out.updater_service_config = updater_config_from_env();
  model::LauncherSettings settings = startup_settings();
  out.state = new_app_state(std::move(settings));
  return out;
}

}  // namespace tessary
