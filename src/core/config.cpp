/*
 * Turns environment variables into the launcher's settings structs. Loading the `.env` files has
 * to come first if their values are to count, because the later reads go to the environment, not
 * to the files. Lookups are layered: config_raw takes the variable as text, env_text trims it and
 * drops a blank one, config_opt adds the built-in default, and config_value adds the caller's
 * fallback. Nothing is cached here, so each call reads the variables again.
 */
#include "core/config.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "core/builtin_defaults.hpp"
#include "core/env_file.hpp"
#include "core/web_api_paths.hpp"
#include "model/json_text_reader.hpp"
#include "platform/environment.hpp"

namespace tessary::core {

namespace {

constexpr std::string_view kSourceDirVar = "TESSARY_SOURCE_DIR";
constexpr std::string_view kUpdaterEndpointsVar = "UPDATER_ENDPOINTS";
constexpr std::string_view kUpdaterPublicKeyVar = "UPDATER_PUBLIC_KEY";
constexpr std::string_view kAgentUrlsVar = "AUTHLIB_INJECTOR_URLS";
constexpr std::string_view kAgentSha256Var = "AUTHLIB_INJECTOR_SHA256";

// The built-in defaults that are not URLs.
struct BuiltinValue {
  std::string_view key;
  std::string_view value;
};

constexpr std::array<BuiltinValue, 2> kBuiltinValues = {{
    {"DISCORD_CLIENT_ID", builtin::kDiscordClientId},
    {"DISCORD_LARGE_IMAGE_KEY", builtin::kDiscordLargeImageKey},
}};

std::string_view origin_of(web_api::Host host) {
  // A host other than Gml gets the web API's origin.
  return host == web_api::Host::Gml ? builtin::kGmlOrigin : builtin::kWebApiOrigin;
}

// The built-in default as it stands, before the value rule trims it.
std::optional<std::string> builtin_raw(std::string_view key) {
  for (const auto& endpoint : web_api::kEndpoints) {
    if (endpoint.key == key) return std::string(origin_of(endpoint.host)) + endpoint.target();
  }
  for (const auto& entry : kBuiltinValues) {
    if (entry.key == key) return std::string(entry.value);
  }
  return std::nullopt;
}

// Steps 1 and 2 of the value rule: the variable as text, trimmed, not blank.
std::optional<std::string> env_text(std::string_view key) {
  auto raw = config_raw(key);
  if (!raw) return std::nullopt;
  const auto trimmed = base::trim_unicode(*raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A key with neither a variable nor a built-in default gives an empty string, not an error.
std::string endpoint(std::string_view key) {
  const auto fallback = builtin_config_value(key);
  return config_value(key, fallback ? *fallback : std::string_view{});
}

}  // namespace

std::optional<std::string> config_raw(std::string_view key) {
  auto raw = platform::get_env(key);
  // Text that is not valid UTF-8 counts as unset, so the trimming and splitting built on this read
  // get valid text only.
  if (!raw || !json::is_valid_utf8(*raw)) return std::nullopt;
  return raw;
}

EnvFileBases process_env_file_bases() {
  EnvFileBases bases{platform::current_dir(), platform::executable_dir(), std::nullopt};
  auto source = platform::get_env(kSourceDirVar);
  if (source && !source->empty() && json::is_valid_utf8(*source)) bases.source_dir = base::path_from_utf8(*source);
  return bases;
}

void load_env_files(const EnvFileBases& bases) {
  // List order is precedence: loading never overwrites, so a key keeps the value from the first
  // file that sets it.
  std::vector<std::filesystem::path> files;
  if (bases.current_dir) {
    if (auto found = find_env_file(*bases.current_dir)) files.push_back(std::move(*found));
  }
  for (const auto* base : {&bases.current_dir, &bases.executable_dir, &bases.source_dir}) {
    if (!*base) continue;
    for (auto& candidate : env_file_candidates(**base)) files.push_back(std::move(candidate));
  }
  // A file named twice is loaded once: loading it again would change nothing
  // but repeat its log lines.
  std::vector<std::filesystem::path> loaded;
  for (const auto& file : files) {
    // Paths are compared as spelled, so one file reached under two spellings is loaded twice; the
    // second pass finds its keys already set.
    if (std::find(loaded.begin(), loaded.end(), file) != loaded.end()) continue;
    loaded.push_back(file);
    load_env_file(file);
  }
}

void load_env_files() { load_env_files(process_env_file_bases()); }

std::optional<std::string> builtin_config_value(std::string_view key) {
  const auto raw = builtin_raw(key);
  if (!raw) return std::nullopt;
  const auto value = base::trim_unicode(*raw);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> config_opt(std::string_view key) {
  if (auto value = env_text(key)) return value;
  return builtin_config_value(key);
}

std::string config_value(std::string_view key, std::string_view fallback) {
  if (auto value = config_opt(key)) return std::move(*value);
  return std::string(fallback);
}

std::vector<std::string> split_endpoint_list(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // For "a, ,b\r\nc" the pieces are "a", a blank, "b", an empty one between \r and \n, and "c";
    // the result is a, b, c.
    const std::size_t cut = text.find_first_of("\n\r,");
    const auto piece = base::trim_unicode(text.substr(0, cut));
    if (!piece.empty()) out.emplace_back(piece);
    // Without this exit, npos + 1 would wrap to 0, remove nothing and loop forever.
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

ApiEndpoints api_urls_from_env() {
  ApiEndpoints endpoints;
  // Each table row names both the key and the struct field it fills, through a pointer to member.
  for (const auto& entry : web_api::kEndpoints) endpoints.*entry.member = endpoint(entry.key);
  return endpoints;
}

UpdaterConfig updater_config_from_env() {
  UpdaterConfig config;
  auto text = env_text(kUpdaterEndpointsVar);
  if (!text) text = builtin_config_value(kUpdaterEndpointsVar);
  if (text) config.endpoints = split_endpoint_list(*text);
  // A value such as "," is not blank, yet it splits into no pieces; the default template then
  // keeps the list from being empty.
  if (config.endpoints.empty()) {
    config.endpoints.push_back(std::string(builtin::kWebApiOrigin) + std::string(web_api::kUpdatePathTemplate));
  }
  config.public_key = config_opt(kUpdaterFirstChoiceKeyVar);
  // Read only when the first-choice variable gives nothing, so a blank first choice does not hide
  // this one.
  if (!config.public_key) config.public_key = config_opt(kUpdaterPublicKeyVar);
  return config;
}

DiscordConfig discord_config_from_env() {
  // The values are matched to fields by position and share one type, so swapping two lines would
  // compile and mix up the settings.
  return DiscordConfig{
      config_opt("DISCORD_CLIENT_ID"),
      config_opt("DISCORD_DETAILS"),
      config_opt("DISCORD_STATE"),
      config_opt("DISCORD_LARGE_IMAGE_KEY"),
      config_opt("DISCORD_LARGE_IMAGE_TEXT"),
      config_opt("DISCORD_SMALL_IMAGE_KEY"),
      config_opt("DISCORD_SMALL_IMAGE_TEXT"),
  };
}

AgentJarConfig agent_jar_config_from_env() {
  AgentJarConfig config;
  if (auto configured = env_text(kAgentUrlsVar)) config.urls = split_endpoint_list(*configured);
  // Covers both an unset variable and one holding only separators.
  if (config.urls.empty()) {
    config.urls.push_back(std::string(builtin::kAgentDownloadOrigin) + std::string(builtin::kAgentDownloadPath));
  }
  // A digest built in wins, and the variable is not even read then; a blank one counts as absent.
  // Both sources are lowered, so "AB12" is stored as "ab12" whichever gave it.
  const std::string_view built_in = base::trim_unicode(builtin::kAgentSha256);
  if (!built_in.empty()) {
    config.sha256 = base::to_lower_unicode(built_in);
  } else if (auto configured = env_text(kAgentSha256Var)) {
    config.sha256 = base::to_lower_unicode(*configured);
  }
  return config;
}

}  // namespace tessary::core
