#include "app/startup.hpp"

#include "app/launcher_lock.hpp"
#include "core/builtin_defaults.hpp"
#include "core/config_store.hpp"
#include "core/settings_store.hpp"
#include "platform/system_memory.hpp"
#include "update/leftover_downloads.hpp"

namespace tessary::app {

void register_platform_services(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                                std::shared_ptr<const update::UpdaterService> updater) {
  services.register_folder_dialog(folder_dialog);
  services.register_link_opening();
  services.register_updater(std::move(updater));
}

StartupState start_up(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                      const std::function<void()>& after_env_files, UpdaterMarks updater) {
  platform::tune_memory_allocator();
  core::load_env_files();
  auto lock = take_launcher_lock();
  if (!lock) return StartupState{nullptr, std::nullopt, std::move(lock.error())};
  if (after_env_files) after_env_files();
  core::UpdaterConfig updater_config = core::updater_config_from_env();
  // Nothing of this process writes a file yet; an error here leaves the files.
  (void)core::remove_dead_temporaries();
  update::remove_leftover_update_folders();
  model::LauncherSettings settings = core::SettingsStore::read_at_startup();
  auto updater_service = std::make_shared<const update::UpdaterService>(update::UpdaterServiceSettings{
      std::move(updater_config),
      std::string(core::builtin::kUpdaterPublicKey),
      std::move(updater.bundle_type),
      std::move(updater.ca_file),
  });
  register_platform_services(services, folder_dialog, updater_service);
  StartupState out{new_app_state(std::move(settings)), std::move(*lock), std::nullopt};
  out.state->services.updater_service = std::move(updater_service);
  return out;
}

}  // namespace tessary::app
