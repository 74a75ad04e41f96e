/*
 * Builds the context of one update call from the version text, the platform words and the
 * configured endpoint templates, and then serves the steps that read it: the opening log line, the
 * public-key check and the filling of the templates. The templates stay unfilled in the context
 * until they are expanded, and the parsing of URLs works on plain text lists. Nothing here keeps
 * state between calls.
 */
#include "update/update_context.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "base/text_trim.hpp"
#include "core/config.hpp"
#include "core/logging.hpp"
#include "model/json_describe.hpp"
#include "net/url.hpp"

namespace tessary::update {

namespace {

constexpr std::string_view kPlainArch = "{{arch}}";
constexpr std::string_view kEncodedArch = "%7B%7Barch%7D%7D";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. `from` must not be empty: an empty text is found at every position and
  // the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  replace_all(out, from, to);
  return out;
}

// The first occurrence keeps its place, which matters because the order of the list is the order
// of the attempts.
void append_once(std::vector<std::string>& list, std::string entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

}  // namespace

Result<UpdateContext> resolve_update_context(std::string_view version_text, std::string_view bundle_type,
                                             const std::vector<std::string>& configured_endpoints,
                                             const core::LaunchPlatform& platform) {
  UpdateContext context;
  context.current_version_text = std::string(version_text);
  auto version = base::parse_semantic_version(version_text);
  if (!version) {
    return fail(fmt::format("Invalid current launcher version `{}`: {}", version_text, version.error().message()));
  }
  context.target = std::string(platform.update_target);
  context.arch = std::string(platform.arch);
  context.bundle_type = std::string(bundle_type);
  for (const auto& endpoint : configured_endpoints) {
    append_once(context.endpoints, endpoint);
    for (const auto alias : kArchAliases) {
      for (const auto placeholder : {kPlainArch, kEncodedArch}) {
        if (endpoint.find(placeholder) != std::string::npos) {
          append_once(context.endpoints, replaced(endpoint, placeholder, alias));
        }
      }
    }
  }
  context.current_version = std::move(*version);
  return context;
}

std::string opening_log_line(std::string_view action, const UpdateContext& context) {
  std::string list;
  for (const auto& endpoint : context.endpoints) {
    if (!list.empty()) list += ", ";
    list += model::json::debug_quoted(endpoint);
  }
  return fmt::format("[updater] action={} current_version={} target={} arch={} bundle_type={} endpoints=[{}]", action,
                     context.current_version_text, context.target, context.arch, context.bundle_type, list);
}

std::string expand_endpoint_template(std::string_view endpoint, std::string_view version, std::string_view target,
                                     std::string_view arch, std::string_view bundle_type) {
  // In a query a bare '+' is commonly read as a space, so "1.2.0+5" is sent as "1.2.0%2B5".
  const std::string escaped_version = replaced(version, "+", "%2B");
  std::string out(endpoint);
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", escaped_version},
      {"%7B%7Btarget%7D%7D", target},
      {kEncodedArch, arch},
      {"%7B%7Bbundle_type%7D%7D", bundle_type},
      {"{{current_version}}", escaped_version},
      {"{{target}}", target},
      {kPlainArch, arch},
      {"{{bundle_type}}", bundle_type},
  };
  // Each pass works on the result of the one before, so a value containing a placeholder of a
  // later entry would be filled in as well.
  for (const auto& [from, to] : replacements) replace_all(out, from, to);
  return out;
}

std::vector<std::string> expand_endpoint_templates(const UpdateContext& context) {
  std::vector<std::string> out;
  out.reserve(context.endpoints.size());
  for (const auto& endpoint : context.endpoints) {
    // The version goes in as the application wrote it, not as rebuilt from its parsed form.
    out.push_back(expand_endpoint_template(endpoint, context.current_version_text, context.target, context.arch,
                                           context.bundle_type));
  }
  return out;
}

Status updater_public_key(const std::optional<std::string>& key, const UpdateContext& context) {
  if (key && !base::trim_unicode(*key).empty()) {
    // The key itself stays out of the log.
    core::log_line(fmt::format("[updater] public key configured source=env_or_embedded target={} arch={}",
                               context.target, context.arch));
    return {};
  }
  core::log_line("[updater] missing updater public key");
  return fail(
      fmt::format("Updater public key is not configured. Set {} for release builds.", core::kUpdaterFirstChoiceKeyVar));
}

Result<std::vector<std::string>> parse_endpoint_urls(const std::vector<std::string>& endpoints) {
  std::vector<std::string> urls;
  urls.reserve(endpoints.size());
  for (const auto& endpoint : endpoints) {
    auto url = net::parse_absolute_url(endpoint);
    if (!url) return fail(fmt::format("Invalid updater endpoint `{}`: {}", endpoint, url.error().message()));
    // The parser's own text of the URL is kept, not the configured spelling.
    urls.push_back(std::move(url->text));
  }
  return urls;
}

}  // namespace tessary::update
