#include "app/startup.hpp"

#include "core/config_store.hpp"

namespace tessary::app {

model::LauncherSettings startup_settings() {
  auto stored = core::read_json_file<model::LauncherSettings>("settings.json");
  if (stored && *stored) return std::move(**stored);
  return model::default_launcher_settings();
}

void register_platform_services(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                                core::UpdaterConfig updater_config) {
  services.register_folder_dialog(folder_dialog);
  services.register_link_opening();
  services.register_updater(commands::UpdaterService{std::move(updater_config)});
}

StartupState start_up(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                      const std::function<void()>& after_env_files) {
  core::load_env_files();
  if (after_env_files) after_env_files();
  core::UpdaterConfig updater_config = core::updater_config_from_env();
  model::LauncherSettings settings = startup_settings();
  register_platform_services(services, folder_dialog, std::move(updater_config));
  return StartupState{new_app_state(std::move(settings))};
}

}  // namespace tessary::app
