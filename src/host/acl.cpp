#include "host/acl.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tessary::host {

namespace {

constexpr std::string_view kHostOperationPrefix = "plugin:";

bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool any_grant_matches(const std::map<std::string, std::vector<AclGrant>, std::less<>>& grants,
                       const AclRequest& request) {
  const auto found = grants.find(request.command);
  if (found == grants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const AclGrant& grant) {
    return listed(grant.windows, request.window) && listed(grant.webviews, request.webview) &&
           listed(grant.origins, request.origin);
  });
}

}  // namespace

AclAuthority::AclAuthority(std::map<std::string, AclManifest> manifests, AclGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

Status AclAuthority::check(const AclRequest& request) const {
  const bool examined = request.command.starts_with(kHostOperationPrefix) || grants_.application_manifest;
  if (!examined) return {};
  if (any_grant_matches(grants_.allowed_commands, request) && !any_grant_matches(grants_.denied_commands, request)) {
    return {};
  }
  return fail(fmt::format("Command {} not allowed by ACL", request.command));
}

}  // namespace tessary::host
