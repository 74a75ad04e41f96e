/*
 * Decides whether a page's request may go on, from the manifests and grants given at construction.
 * check passes application commands at once unless the grants have them examined. A host operation
 * must be described by a manifest; then its argument must lie in the operation's scope, if it has
 * one, and the allow and deny grants are consulted. Whichever condition fails, the caller gets the
 * same error text.
 */
#include "host/acl.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

namespace tessary::host {

namespace {

constexpr std::string_view kHostOperationPrefix = "plugin:";
constexpr std::string_view kCoreManifestPrefix = "core:";

bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An operation without an entry matches nothing: in the allow map that means refusal, in the deny
// map that an allow grant stands.
bool any_grant_matches(const std::map<std::string, std::vector<AclGrant>, std::less<>>& grants,
                       const AclRequest& request) {
  const auto found = grants.find(request.command);
  if (found == grants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const AclGrant& grant) {
    return listed(grant.windows, request.window) && listed(grant.webviews, request.webview) &&
           listed(grant.origins, request.origin);
  });
}

bool in_scope(const AclScope& scope, const json::Value* args) {
  const json::Value* argument = args != nullptr ? args->get(scope.argument) : nullptr;
  const auto text = argument != nullptr ? argument->string_if() : std::nullopt;
  // Missing arguments, a missing member and a value that is not text are all out of scope.
  if (!text.has_value()) return false;
  return std::any_of(scope.allowed.begin(), scope.allowed.end(), [&](std::string_view allowed) {
    // The star counts only at the end and stands for any text, even none: "ab*" admits "ab" and
    // "abc" but not "a". Without it the whole text must be equal.
    if (allowed.ends_with('*')) return std::string_view(*text).starts_with(allowed.substr(0, allowed.size() - 1));
    return *text == allowed;
  });
}

// The permission of a manifest that allows `command`: "allow-" and the name
// with its underscores as hyphens.
std::string allow_permission_of(std::string_view command) {
  std::string identifier = "allow-";
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

}  // namespace

bool AclAuthority::describes(std::string_view operation) const {
  // "plugin:<module>|<command>"
  if (!operation.starts_with(kHostOperationPrefix)) return false;
  const std::string_view rest = operation.substr(kHostOperationPrefix.size());
  const auto bar = rest.find('|');
  // Exactly one bar is accepted: "plugin:window|show" splits into "window" and "show", while
  // "plugin:a|b|c" is refused.
  if (bar == std::string_view::npos || rest.find('|', bar + 1) != std::string_view::npos) return false;
  const std::string_view module = rest.substr(0, bar);
  const std::string_view command = rest.substr(bar + 1);
  if (module.empty() || command.empty()) return false;
  // A registered service's manifest has its own name; a core module's is "core:<module>".
  auto manifest = manifests_.find(std::string(module));
  if (manifest == manifests_.end()) manifest = manifests_.find(std::string(kCoreManifestPrefix) + std::string(module));
  if (manifest == manifests_.end()) return false;
  const auto permission = manifest->second.permissions.find(allow_permission_of(command));
  // Finding the identifier is not enough, since "a_b" and "a-b" both turn into "allow-a-b"; the
  // permission must list the command exactly as requested.
  return permission != manifest->second.permissions.end() && listed(permission->second.allowed_commands, command);
}

AclAuthority::AclAuthority(std::map<std::string, AclManifest> manifests, AclGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

Status AclAuthority::check(const AclRequest& request) const {
  const bool host_operation = request.command.starts_with(kHostOperationPrefix);
  if (!host_operation && !grants_.application_manifest) return {};
  // A host operation that no manifest describes can never be granted.
  const bool described = !host_operation || describes(request.command);
  const auto scope = grants_.command_scopes.find(request.command);
  // An operation without a scope entry is not restricted by its arguments.
  const bool scoped = scope == grants_.command_scopes.end() || in_scope(scope->second, request.args);
  if (described && scoped && any_grant_matches(grants_.allowed_commands, request) &&
      !any_grant_matches(grants_.denied_commands, request)) {
    return {};
  }
  return fail(fmt::format("Command {} not allowed by ACL", request.command));
}

}  // namespace tessary::host
