#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/semantic_version.hpp"
#include "core/target_platform.hpp"

namespace tessary::update {

// The platform words of the endpoint placeholders on this system: "linux" or
// "windows", and "x86_64".
inline constexpr std::string_view kTarget = core::kThisPlatform.update_target;
inline constexpr std::string_view kArch = core::kThisPlatform.arch;
// Further words tried for the architecture placeholder, in order.
inline constexpr std::array<std::string_view, 2> kArchAliases{"x64", "amd64"};
// The installer kinds a build can be marked with ("unknown" without a mark).
inline constexpr std::array<std::string_view, 7> kBundleTypes{"deb",  "rpm", "appimage", "msi",
                                                              "nsis", "app", "unknown"};
// The limit of every update request: the own feed request per endpoint, and
// the updater service's requests.
inline constexpr std::chrono::seconds kUpdaterTimeout{30};

// What one update command call works with, built once per call.
struct UpdateContext {
  std::string current_version_text;
  std::string target;
  std::string arch;
  std::string bundle_type;
  // The endpoint templates to try, in order, without duplicates; placeholders unfilled.
  std::vector<std::string> endpoints;
  base::SemanticVersion current_version;
};

// The running version (the application's own version text), the installer
// kind and the configured endpoint templates; the target and arch words are
// the platform's (this build's by default). Each template is followed by its
// copies with the architecture aliases in place of its arch placeholder (the
// plain and the percent-encoded form each copied on its own), every text
// kept once. Fails with "Invalid current launcher version `{}`: {}".
Result<UpdateContext> resolve_update_context(std::string_view version_text, std::string_view bundle_type,
                                             const std::vector<std::string>& configured_endpoints,
                                             const core::LaunchPlatform& platform = core::kThisPlatform);

// "[updater] action={} current_version={} target={} arch={} bundle_type={} endpoints=[...]"
std::string opening_log_line(std::string_view action, const UpdateContext& context);

// Fills the four placeholders, each in its percent-encoded form first and then
// in its plain form; '+' of the version is written "%2B".
std::string expand_endpoint_template(std::string_view endpoint, std::string_view version, std::string_view target,
                                     std::string_view arch, std::string_view bundle_type);
// The context's endpoints expanded with its own words, in order.
std::vector<std::string> expand_endpoint_templates(const UpdateContext& context);

// Succeeds, with its log line, when a non-blank public key is configured;
// otherwise logs "[updater] missing updater public key" and fails with
// "Updater public key is not configured. Set {variable} for release builds.".
Status updater_public_key(const std::optional<std::string>& key, const UpdateContext& context);

// Every entry parsed as an absolute URL, in order; the first that does not
// parse fails with "Invalid updater endpoint `{}`: {}".
Result<std::vector<std::string>> parse_endpoint_urls(const std::vector<std::string>& endpoints);

}  // namespace tessary::update
