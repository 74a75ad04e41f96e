#pragma once

#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "core/config.hpp"
#include "core/reporter.hpp"
#include "model/account_records.hpp"
#include "model/assembly_records.hpp"
#include "model/launch_records.hpp"
#include "net/http_client.hpp"
#include "sync/authlib_agent.hpp"
#include "sync/fetch_json.hpp"
#include "sync/optional_mods.hpp"
#include "sync/sync_driver.hpp"

// The install of one assembly, in the phases it runs:
//   open    the assembly is marked busy, its folders are made and locked
//           against other launchers (core/assembly_lock.hpp);
//   plan    its manifests, the game's version description and the chosen
//           optional mods are planned;
//   apply   every planned file is brought into place in parallel;
//   record  the files no longer wanted are cleaned up and the new sync state
//           is written;
//   finish  the agent jar is made sure of and the final report is given.
// The busy mark and the lock are held from the opening to the end, so a
// second install, a reset or a launch of the assembly meanwhile is refused;
// a second launcher's install waits for the lock a short time, then fails
// with "another launcher is installing {name}". With the lock held, what
// launchers that died mid-install left in the folders is removed
// (leftovers.hpp) while the plan is made.
namespace tessary::sync {

// The limits of every step, the launcher's by default.
struct InstallSettings {
  FetchJsonSettings fetch{};
  DriverSettings driver{};
  OptionalModsFetchSettings optional_mods{};
  AgentDownloadSettings agent{};
};

// What an install needs besides its profile and game directory.
struct InstallContext {
  const net::HttpClient& client;
  const core::ApiEndpoints& endpoints;
  core::Reporter& reporter;
  // The signed-in player, whose profile feeds the manifests' per-user rules.
  const std::optional<model::UserProfile>& user;
  core::AgentJarConfig agent;
  InstallSettings settings{};
};

// Runs the install and gives its final report (the texts of every step are
// in install_progress.hpp): stage "ready", 100 %, "Скачано
// {}, переиспользовано {}, удалено {}, за {:.2}s, javaagent: {}", followed by
// ". Не удалось загрузить: {}; их файлы оставлены как были" naming the
// sources that could not be read (the optional-mods list, or a game manifest
// that answered 404 while the state tracks its files), whose files stay.
// Every failing step but an unreadable sync state and an optional-mods list
// that cannot be had ends it with that step's error; a failure once files
// were being placed first records them in the sync state.
Result<model::LauncherProgress> install_assembly(const InstallContext& context, const model::ServerProfile& profile,
                                                 std::string_view game_directory);

}  // namespace tessary::sync
