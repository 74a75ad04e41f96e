/*
 * Runs the shared start-up sequence and gathers its results in a StartupState. The launcher lock
 * comes before the clean-up of leftover files, the hand-over settling and the reading of settings,
 * so a refused start does none of these. The updater service and the returned state share one
 * HeldLauncherLock, which lets an update release the lock and take it back.
 */
#include "app/startup.hpp"

#include "app/launcher_lock.hpp"
#include "core/builtin_defaults.hpp"
#include "core/config_store.hpp"
#include "core/reporter.hpp"
#include "core/settings_store.hpp"
#include "platform/system_memory.hpp"
#include "update/appimage_handover.hpp"
#include "update/appimage_start.hpp"
#include "update/leftover_downloads.hpp"
#include "update/restored_launcher.hpp"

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
  // A refused start returns with a null state and an empty confirm_start, and with no platform
  // service registered; the caller must look at `refused` before using the others.
  if (!lock) return StartupState{nullptr, nullptr, std::move(lock.error()), {}};
  auto held = std::make_shared<HeldLauncherLock>(std::move(*lock));
  if (after_env_files) after_env_files();
  // Read after the hook has run, so environment changes made by `after_env_files` can still take
  // effect here.
  core::UpdaterConfig updater_config = core::updater_config_from_env();
  // Nothing of this process writes a file yet; an error here leaves the files.
  (void)core::remove_dead_temporaries();
  update::remove_leftover_update_folders();
  std::optional<std::filesystem::path> appimage;
  if (updater.bundle_type == "appimage") {
    if (auto running = update::running_appimage()) appimage = std::move(*running);
  }
  const std::optional<std::string> restored =
      appimage ? update::settle_earlier_handovers(*appimage) : std::optional<std::string>();
  model::LauncherSettings settings = core::SettingsStore::read_at_startup();
  auto updater_service = std::make_shared<const update::UpdaterService>(update::UpdaterServiceSettings{
      .config = std::move(updater_config),
      .built_in_public_key = std::string(core::builtin::kUpdaterPublicKey),
      .bundle_type = std::move(updater.bundle_type),
      .ca_file = std::move(updater.ca_file),
      .start_wait = updater.start_wait,
      .release_launcher_lock = [held] { held->release(); },
      .retake_launcher_lock = [held] { held->take_again(); },
  });
  // Passes a copy of the pointer, since the same service is moved into the state below.
  register_platform_services(services, folder_dialog, updater_service);
  StartupState out{new_app_state(std::move(settings)), std::move(held), std::nullopt, {}};
  out.state->services.updater_service = std::move(updater_service);
  // The notice waits until here because the progress slot belongs to the state, which has only
  // just been made.
  if (restored) {
    out.state->services.progress_slot->replace(
        core::new_progress(update::kRestoredStage, 100, std::string(update::kRestoredNotice)));
  }
  // The path is captured by value, as the front calls this after start_up has returned; without an
  // AppImage path the call does nothing.
  out.confirm_start = [appimage] {
    if (appimage) update::confirm_start(*appimage);
  };
  return out;
}

}  // namespace tessary::app
