#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/launcher_lock.hpp"
#include "app/state.hpp"
#include "base/error.hpp"
#include "commands/platform_services.hpp"
#include "core/config.hpp"
#include "platform/instance_lock.hpp"
#include "update/appimage_handover.hpp"

namespace tessary::app {

// The start-up steps that every front of the launcher shares, up to its
// windows: the `.env` files, the update configuration (read once, for the
// updater service), the temporary files that dead writers left in the
// configuration folder, the stored settings, the platform services
// (registered into `services`, the front's own, with the front's folder
// dialog) and the one state.
struct StartupState {
  std::unique_ptr<AppState> state;
  // Held for the life of the process (launcher_lock.hpp).
  std::shared_ptr<HeldLauncherLock> launcher_lock;
  // Set, with no state, when another launcher of this user runs or the lock
  // cannot be taken: the front says so and exits.
  std::optional<Error> refused;
  // What the front calls once its start is done (the launcher: its main
  // window has painted its first page; the headless driver: it is ready to
  // read its input): an AppImage build confirms its start to the launcher
  // that handed over to it (update/appimage_start.hpp). Nothing elsewhere.
  std::function<void()> confirm_start;
};

// What the executable hands the updater service it registers: the installer
// kind marked into it, and (the headless driver under test only) the trust
// anchors of the update requests and the wait for a new launcher's
// confirmation.
struct UpdaterMarks {
  std::string bundle_type = "unknown";
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds start_wait = update::kStartConfirmationWait;
};

// Right after the `.env` files the launcher lock is taken; while another
// launcher holds it, nothing further is done and `refused` tells why. An
// `appimage` build then settles what earlier hand-overs left beside its
// AppImage (which may put an old launcher back, start it and end this
// process, update/appimage_start.hpp); the notice of a restored launcher is
// put in the progress slot as the report of stage "update-restored", which
// the page reads at its start.
// `after_env_files` runs once the `.env` files are in the environment, while
// no other thread runs yet. The updater service is registered with the update
// configuration read right after them and the key built into the executable;
// the state's commands reach the same service.
StartupState start_up(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                      const std::function<void()>& after_env_files = {}, UpdaterMarks updater = {});

// Registers the platform services in their order: the folder dialog, link
// opening, and the updater.
void register_platform_services(commands::PlatformServices& services, commands::FolderDialog& folder_dialog,
                                std::shared_ptr<const update::UpdaterService> updater);

}  // namespace tessary::app
