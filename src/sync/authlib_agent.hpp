#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/config.hpp"
#include "net/http_client.hpp"

// The authentication agent that the game is started with: one fixed release
// of the authlib-injector jar in "{game directory}/javaagent". It is
// downloaded to a temporary file, checked (a zip archive, and its SHA-256 when
// one is configured) and only then renamed into place.
namespace tessary::sync {

inline constexpr std::string_view kAuthlibInjectorJarName = "authlib-injector-1.2.5-alpha-1.jar";
inline constexpr std::string_view kJavaAgentFolderName = "javaagent";
// The file that launchers sharing a game folder lock while one downloads the jar.
inline constexpr std::string_view kAgentLockFileName = ".agent.lock";
// How long a download waits for another launcher's before it goes on alone.
inline constexpr std::chrono::milliseconds kAgentLockWait = std::chrono::seconds(60);

struct AgentDownloadSettings {
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  // Fails an attempt when nothing arrives for this long; a live transfer is never cut.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
};

// "{game directory}/javaagent/authlib-injector-1.2.5-alpha-1.jar" when a
// non-empty regular file (not a link) that opens as a zip archive is there,
// else none: anything else at the name is replaced by a download.
std::optional<std::filesystem::path> authlib_injector_path(std::string_view game_directory);

// Whether a file name in the agent folder is an older agent jar: it begins
// with "authlib-injector", ends with ".jar" and is not the agent jar itself
// (byte for byte, case-sensitive).
bool is_stale_agent_name(std::string_view name);

// Deletes the older agent jars in the folder ("failed to read {}", "failed to
// remove stale {}"); a missing folder is nothing to do.
Status remove_stale_agents(const std::filesystem::path& folder);

// Whether the file opens as a zip archive: a local file header at its start
// and an end-of-central-directory record whose directory lies inside it.
Status check_zip_archive(const std::filesystem::path& path);

// The agent jar's path: the one present, else downloaded from each address
// in turn. A reply that is not 2xx, not a zip archive or does not match the
// digest is passed over for the next address; with none left, "failed to
// download authlib-injector.jar" with the last reason. Logs one warning line
// per download while no digest is configured. One download at a time in the
// process, and across launchers while the lock file of the agent folder can
// be had within kAgentLockWait: a call that waited for another's download
// takes the jar it left. Each download writes a temporary file of its own
// name; with the lock held, those that died launchers left go first.
Result<std::filesystem::path> ensure_authlib_injector(std::string_view game_directory, const net::HttpClient& client,
                                                      const core::AgentJarConfig& config,
                                                      const AgentDownloadSettings& settings = {});

}  // namespace tessary::sync
