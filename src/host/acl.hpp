#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/json_value.hpp"

namespace tessary::host {

// One permission of a manifest: the commands it allows or denies.
struct AclPermission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
};

// A named list of permissions ("allow-…" of the same manifest, or
// "<manifest>:default" in the manifest "core").
struct AclPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

// What could be granted of one core module or registered service.
struct AclManifest {
  AclPermissionSet default_set;
  // By identifier, in byte order.
  std::map<std::string, AclPermission> permissions;
};

// To whom one operation is granted (or denied): a request matches when its
// window, web view and origin are all listed.
struct AclGrant {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> origins;
};

// What one argument of a granted operation may be: its text must equal one
// of the allowed values, or begin with one that ends in "*" (less the "*").
struct AclScope {
  std::string argument;
  std::vector<std::string> allowed;
};

// The granted capabilities, by operation identifier ("plugin:window|show").
struct AclGrants {
  std::map<std::string, std::vector<AclGrant>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<AclGrant>, std::less<>> denied_commands;
  // An allowed operation with a scope goes on only when its argument is in it.
  std::map<std::string, AclScope, std::less<>> command_scopes;
  // Whether application commands are examined too.
  bool application_manifest = false;
};

// One request of a page, as the host receives it.
struct AclRequest {
  std::string_view command;
  std::string_view window;
  std::string_view webview;
  std::string_view origin;
  // The request's arguments, which a scope is checked against.
  const json::Value* args = nullptr;
};

// The gate that the host consults for every request of a page. Built once at
// start-up and only read afterwards.
class AclAuthority {
 public:
  AclAuthority(std::map<std::string, AclManifest> manifests, AclGrants grants);

  // Success lets the request go on: an application command to the dispatcher,
  // a host operation to its handler. A host operation ("plugin:<module>|<command>")
  // goes on only when the manifests describe it (the module's manifest has the
  // command's allow permission), an allow grant matches and no deny grant
  // does; otherwise the request fails with "Command {} not allowed by ACL".
  // Application commands are examined only when the grants say so.
  Status check(const AclRequest& request) const;

  // Whether a manifest describes the host operation.
  bool describes(std::string_view operation) const;

  const std::map<std::string, AclManifest>& manifests() const { return manifests_; }

 private:
  std::map<std::string, AclManifest> manifests_;
  AclGrants grants_;
};

// What the application grants: the main window of the app origin may follow
// and end the launcher's own events (progress, native log lines, the game's
// state) and open http and https links; nothing else, and nothing to the
// debug window.
AclGrants app_grants();

// The permission manifests of the core modules and of the services the
// application registers ("dialog", "shell", "updater"), by manifest name.
std::map<std::string, AclManifest> acl_manifests();

}  // namespace tessary::host
