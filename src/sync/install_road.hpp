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

// The install road of one assembly: its manifests, the game's version
// description and the chosen optional mods are planned, every file is brought
// into place in parallel, the files no longer wanted are cleaned up, the new
// sync state is written and the agent jar is made sure of. The assembly is
// marked busy from the start to the end, so a second install, a reset or a
// launch of it meanwhile is refused, and its folders are locked against other
// launchers once they exist (core/assembly_lock.hpp): a second launcher's
// install waits for the lock a short time, then fails with "another launcher
// is installing {name}". With the lock held, what launchers that died
// mid-install left in the folders is removed (leftovers.hpp).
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

// Runs the road and gives its final report: stage "ready", 100 %, "Скачано
// {}, переиспользовано {}, удалено {}, за {:.2}s, javaagent: {}", followed by
// ". Не удалось загрузить: {}; их файлы оставлены как были" naming the
// sources that could not be read (the optional-mods list, or a game manifest
// that answered 404 while the state tracks its files), whose files stay.
// Every failing step but an unreadable sync state and an optional-mods list
// that cannot be had ends it with that step's error; a failure once files
// were being placed first records them in the sync state.
Result<model::LauncherProgress> sync_assembly_profile(const InstallContext& context,
                                                      const model::ServerProfile& profile,
                                                      std::string_view game_directory);

}  // namespace tessary::sync
