#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "core/reporter.hpp"
#include "model/launch_records.hpp"
#include "net/http_client.hpp"
#include "update/updater_service.hpp"

namespace tessary::update {

// What an update command works with.
struct UpdateCall {
  const net::HttpClient& client;
  const UpdaterService& service;
  // The application's own version text.
  std::string app_version;
};

// The check: the context, the public-key requirement and the launcher's own
// feed request; then, only for a newer version with a signature and an
// artifact URL, the updater service's check. None when there is nothing to
// install. The service's failures come back classified.
Result<std::optional<model::UpdateCheckResult>> check_launcher_update(const UpdateCall& call);

// Refuses while the game runs; repeats the check ("NO_UPDATE" when there is
// nothing newer) and has the service download, verify and install the
// release, reporting stage "update". A successful install ends the process.
Status download_and_install_launcher_update(const UpdateCall& call, const std::atomic<bool>& game_running,
                                            core::Reporter& reporter);

inline constexpr std::string_view kGameRunningRefusal =
    "Minecraft уже запущен. Закройте игру перед обновлением лаунчера.";
inline constexpr std::string_view kNoUpdate = "NO_UPDATE";

}  // namespace tessary::update
