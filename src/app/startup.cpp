#include "app/startup.hpp"

#include "core/builtin_defaults.hpp"
#include "core/config_store.hpp"

namespace tessary::app {

model::LauncherSettings startup_settings() {
  auto stored = core::read_json_file<model::LauncherSettings>("settings.json");
  if (stored && *stored) return std::move(**stored);
  return model::default_launcher_settings();
}

StartupState start_up(const std::function<void()>& after_env_files, UpdaterMarks updater) {
  core::load_env_files();
  if (after_env_files) after_env_files();
  StartupState out;
  out.updater_service_config = core::updater_config_from_env();
  model::LauncherSettings settings = startup_settings();
  out.state = new_app_state(std::move(settings));
  out.state->services.updater_service = std::make_shared<const update::UpdaterService>(update::UpdaterServiceSettings{
      out.updater_service_config,
      std::string(core::builtin::kUpdaterPublicKey),
      std::move(updater.bundle_type),
      std::move(updater.ca_file),
  });
  return out;
}

}  // namespace tessary::app
