#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::core {

// The configuration that the launcher takes from its environment, which start-up
// first fills from `.env` files (see env_file.hpp for their syntax).
//
// Keys: the eight endpoint keys of ApiEndpoints (LAUNCHER_LOGIN_URL,
// LAUNCHER_REGISTER_URL, LAUNCHER_ME_URL, LAUNCHER_HWID_URL, GML_SIGNIN_URL,
// NEWS_LIST_URL, ASSEMBLIES_MANIFEST_URL, OPTIONAL_MODS_URL), LAUNCHER_STATUS_URL
// (the server-status endpoint, see ApiEndpoints::status_url), the seven
// DISCORD_* keys of DiscordConfig, UPDATER_ENDPOINTS, TESSARY_UPDATER_PUBKEY
// (the updater's own public-key variable, first choice) and UPDATER_PUBLIC_KEY.
// TESSARY_SOURCE_DIR names a development source folder whose `.env` files are
// loaded too. A `.env` file sets only the keys of config_keys.hpp, and only
// when its owner is the launcher's user or root and no one else may write it.

// The updater's own public-key variable, read before UPDATER_PUBLIC_KEY.
inline constexpr std::string_view kUpdaterFirstChoiceKeyVar = "TESSARY_UPDATER_PUBKEY";

// The endpoint URLs of the network's services: the eight configured ones, in
// their order, and the server-status endpoint.
struct ApiEndpoints {
  std::string login_url;
  std::string register_url;
  std::string me_url;
  std::string hwid_url;
  std::string gml_signin_url;
  std::string news_url;
  std::string assemblies_url;
  std::string optional_mods_url;
  // The server-status endpoint: a fixed URL on the web API's host, which
  // LAUNCHER_STATUS_URL replaces when set (so that a local peer can stand in
  // for the network). The status query's own "host" and "port" pairs are
  // appended to it.
  std::string status_url{};

  bool operator==(const ApiEndpoints&) const = default;
};

// Where the launcher looks for its own updates.
struct UpdaterConfig {
  // Endpoint templates in configuration order; never empty.
  std::vector<std::string> endpoints;
  std::optional<std::string> public_key;

  bool operator==(const UpdaterConfig&) const = default;
};

// The Discord presence settings, handed whole to the presence worker.
struct DiscordConfig {
  std::optional<std::string> client_id;
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::string> large_image_key;
  std::optional<std::string> large_image_text;
  std::optional<std::string> small_image_key;
  std::optional<std::string> small_image_text;

  bool operator==(const DiscordConfig&) const = default;
};

// Where the authentication agent jar comes from.
struct AgentJarConfig {
  // Download addresses, tried in order; never empty.
  std::vector<std::string> urls;
  // The jar's expected SHA-256 (lower-case); none when neither the build nor
  // the configuration gives one.
  std::optional<std::string> sha256;

  bool operator==(const AgentJarConfig&) const = default;
};

// The folders from which the `.env` files are searched; an unknown folder is skipped.
struct EnvFileBases {
  std::optional<std::filesystem::path> current_dir;
  std::optional<std::filesystem::path> executable_dir;
  std::optional<std::filesystem::path> source_dir;
};

// The process's own bases: its current folder, its executable's folder and
// the folder named by TESSARY_SOURCE_DIR (when set to text).
EnvFileBases process_env_file_bases();

// Loads, never overwriting a variable already set: the file that the standard
// search finds from the current folder, then the candidates of each base in
// turn (env_file_candidates), each file once. So the environment wins, and then
// the first file that defines a key. Nothing here fails: a missing or unreadable
// file is skipped (see load_env_file for what is applied and logged).
void load_env_files(const EnvFileBases& bases);
void load_env_files();

// The value rule: the variable as text, trimmed; blank or not text counts as
// unset and gives the built-in default (builtin_config_value), else the fallback.
std::string config_value(std::string_view key, std::string_view fallback);
std::optional<std::string> config_opt(std::string_view key);
// The built-in default of a key, none for a key without one.
std::optional<std::string> builtin_config_value(std::string_view key);

// A variable read as it stands, at the moment of use (the Java runtime keys
// JDK21_URL_*, JDK8_URL_*, JDK21_SHA256_*, JDK8_SHA256_* of the platform and
// ALLOW_EXTERNAL_JAVA): not trimmed, an empty value is a value; unset or not
// UTF-8 text gives none.
std::optional<std::string> config_raw(std::string_view key);

// The pieces of an endpoint list: split at newlines, carriage returns and
// commas, each trimmed, the empty ones dropped.
std::vector<std::string> split_endpoint_list(std::string_view text);

ApiEndpoints api_urls_from_env();
UpdaterConfig updater_config_from_env();
DiscordConfig discord_config_from_env();
// AUTHLIB_INJECTOR_URLS (split as an endpoint list; the built-in address when
// it gives none) and the digest: the build's own when it has one (then the
// configuration cannot replace it), else AUTHLIB_INJECTOR_SHA256. Read at
// every use.
AgentJarConfig agent_jar_config_from_env();

}  // namespace tessary::core
