/*
 * Exercises the access gate that decides whether a command sent by a window may run. The tests
 * hand an AclAuthority two inputs, manifests that describe operations and grants that open them,
 * then read the Status its check returns. A shared authority with empty grants serves the refusal
 * tests, while the tests of grants build their own from the same manifests. Names starting with
 * "plugin:" need both a description and a matching grant; application commands pass until the
 * grants declare an application manifest. A refusal carries one fixed text with the full command
 * name in it.
 */
#include "host/acl.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/command_table.hpp"
#include "host/app_origin.hpp"
#include "model/json_text_reader.hpp"
#include "support/test_paths.hpp"

using namespace tessary;

namespace {

// Built on first use and shared by the tests through a const reference, so the manifests are
// loaded into it once. Nothing may depend on a grant here; a test that needs one constructs its
// own AclAuthority.
const host::AclAuthority& app_authority() {
  static const host::AclAuthority authority(host::acl_manifests(), host::AclGrants{});
  return authority;
}

// Fills the second and third request fields with the same window label and fixes the origin to
// kAppOrigin. A test that needs another origin, or arguments, has to call authority.check itself.
Status check(const host::AclAuthority& authority, std::string_view command, std::string_view window = "main") {
  return authority.check({command, window, window, host::kAppOrigin});
}

// The host operations that the page's client sends, from the table it shares
// with this side.
std::vector<std::string> page_operations() {
  auto table =
      json::parse(tessary::testing::read_file(std::string(TESSARY_SOURCE_DIR) + "/config/framework_operations.json"));
  EXPECT_TRUE(table) << table.error().text();
  std::vector<std::string> operations;
  // The member's value is the identifier that is sent; its key is dropped.
  for (const auto& [name, identifier] : *table->object_if()) operations.emplace_back(*identifier.string_if());
  return operations;
}

// Every operation of the catalogue, as a page would request it.
std::vector<std::string> catalogued_operations(const std::map<std::string, host::AclManifest>& manifests) {
  std::vector<std::string> operations;
  for (const auto& [name, manifest] : manifests) {
    // Drops the five characters of "core:", so "core:window" becomes "window" and "shell" stays as
    // it is. The result must match the spelling used in requests, not the key of the manifest map.
    const std::string module = name.starts_with("core:") ? name.substr(5) : name;
    for (const auto& [identifier, permission] : manifest.permissions) {
      // Reading the allowed side alone yields each command once, because its deny twin names the
      // same command under denied_commands. The permission "allow-start-dragging" of "core:window"
      // gives "plugin:window|start_dragging".
      for (const auto& command : permission.allowed_commands) operations.push_back("plugin:" + module + "|" + command);
    }
  }
  return operations;
}

// The empty grants refuse the whole catalogue, from either window.
TEST(AclAuthority, RefusesEveryOperationOfTheCatalogue) {
  const auto operations = catalogued_operations(app_authority().manifests());
  // Pins the size of the catalogue, so a manifest that gains or loses a command fails here until
  // the number is updated. It also keeps the loop below from passing on an empty list.
  EXPECT_EQ(operations.size(), 173u);
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation);
    // Establishes that the operation is known, which leaves the missing grant as the reason for
    // the refusal that follows.
    EXPECT_TRUE(app_authority().describes(operation));
    for (const char* window : {"main", "debug-console"}) {
      auto refused = check(app_authority(), operation, window);
      // ASSERT rather than EXPECT, since the next line reads error(), which needs a failed result.
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message(), "Command " + operation + " not allowed by ACL");
    }
  }
}

// Checks one pair in detail, then the shape of the permissions in all manifests. The identifier is
// spelled with hyphens and the command with underscores, as in "allow-start-dragging" and
// "start_dragging".
TEST(AclManifests, EachCommandHasAnAllowAndADenyPermission) {
  const auto& window = app_authority().manifests().at("core:window");
  const auto& allow = window.permissions.at("allow-start-dragging");
  EXPECT_EQ(allow.identifier, "allow-start-dragging");
  EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{"start_dragging"});
  EXPECT_TRUE(allow.denied_commands.empty());
  const auto& deny = window.permissions.at("deny-start-dragging");
  EXPECT_TRUE(deny.allowed_commands.empty());
  EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"start_dragging"});

  for (const auto& [name, manifest] : app_authority().manifests()) {
    SCOPED_TRACE(name);
    // Reset for each manifest, because the order is checked within one manifest: once an
    // identifier without the "allow-" prefix has been met, a later "allow-" fails the test.
    bool seen_deny = false;
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_EQ(identifier, permission.identifier);
      const bool is_allow = identifier.starts_with("allow-");
      EXPECT_FALSE(is_allow && seen_deny) << "allow after deny: " << identifier;
      seen_deny = seen_deny || !is_allow;
      // A sum of one means exactly one command on exactly one side. The way catalogued_operations
      // collects commands relies on this.
      EXPECT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), 1u);
    }
  }
}

// Default sets come in two forms. The "core" set refers to the sets of other manifests, while the
// members elsewhere are permission identifiers of the same manifest.
TEST(AclManifests, DefaultSetsNameExistingPermissions) {
  const auto& manifests = app_authority().manifests();
  EXPECT_EQ(manifests.at("core").default_set.members.front(), "core:path:default");
  EXPECT_EQ(manifests.at("shell").default_set.members, std::vector<std::string>{"allow-open"});
  for (const auto& [name, manifest] : manifests) {
    SCOPED_TRACE(name);
    for (const auto& member : manifest.default_set.members) {
      if (name == "core") {
        // Must hold before the cut below, which removes the eight characters of ":default":
        // "core:path:default" becomes the manifest key "core:path". On a shorter member the
        // unsigned subtraction would wrap around.
        ASSERT_TRUE(member.ends_with(":default"));
        EXPECT_TRUE(manifests.contains(member.substr(0, member.size() - 8))) << member;
      } else {
        EXPECT_TRUE(manifest.permissions.contains(member)) << member;
      }
    }
  }
}

// Runs with grants that declare no application manifest, so names without the "plugin:" prefix are
// let through unexamined. GrantsDecideWhenPresent covers the opposite setting.
TEST(AclAuthority, ApplicationCommandsPassFromBothWindows) {
  for (const auto& entry : commands::command_table()) {
    const std::string command(entry.name);
    for (const char* window : {"main", "debug-console"}) {
      SCOPED_TRACE(command + " from " + window);
      EXPECT_TRUE(check(app_authority(), command, window));
    }
  }
  // An unknown name is the dispatcher's to reject, not the gate's.
  EXPECT_TRUE(check(app_authority(), "no_such_command"));
}

TEST(AclAuthority, RefusesEveryHostOperation) {
  // Mixes real operations with malformed ones: an unknown module, no "|", an empty module and a
  // second "|". They get the same refusal, with the command repeated unchanged in the message.
  for (const std::string command : {"plugin:event|listen", "plugin:window|get_all_windows",
                                    "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
                                    "plugin:nothing|here", "plugin:window", "plugin:", "plugin:shell|open|extra"}) {
    for (const char* window : {"main", "debug-console"}) {
      SCOPED_TRACE(command + " from " + window);
      auto refused = check(app_authority(), command, window);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message(), "Command " + command + " not allowed by ACL");
    }
  }
}

// Where a module's operations are described: the core modules as "core:<m>",
// the services under their own name.
std::string manifest_of(std::string_view identifier) {
  // Skips the seven characters of "plugin:" and stops before "|". In "plugin:event|listen" the bar
  // is at 12, so five characters, "event", remain. The identifier must have at least seven
  // characters, or substr throws.
  const auto module = identifier.substr(7, identifier.find('|') - 7);
  const std::set<std::string_view> services = {"dialog", "shell", "updater"};
  return services.contains(module) ? std::string(module) : "core:" + std::string(module);
}

// Ties the client's operation table to the manifests: each operation sent must have an allow
// permission, and is still refused while nothing is granted.
TEST(AclAuthority, RefusesEveryOperationThePageClientSends) {
  const auto operations = page_operations();
  ASSERT_FALSE(operations.empty());
  for (const auto& identifier : operations) {
    SCOPED_TRACE(identifier);
    // Guards manifest_of, which cuts the prefix off by length without looking at it.
    ASSERT_TRUE(identifier.starts_with("plugin:"));
    const auto& manifests = app_authority().manifests();
    const auto manifest = manifests.find(manifest_of(identifier));
    ASSERT_NE(manifest, manifests.end());
    std::string command = identifier.substr(identifier.find('|') + 1);
    // Permission identifiers use hyphens where commands use underscores, so "get_all_windows" is
    // looked up as "allow-get-all-windows".
    std::replace(command.begin(), command.end(), '_', '-');
    EXPECT_TRUE(manifest->second.permissions.contains("allow-" + command));
    auto refused = check(app_authority(), identifier);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Command " + identifier + " not allowed by ACL");
  }
}

TEST(AclAuthority, GrantsDecideWhenPresent) {
  // The three lists must all match the request: both label fields have to be "main" and the origin
  // has to be kAppOrigin.
  const host::AclGrant main_only{{"main"}, {"main"}, {std::string(host::kAppOrigin)}};
  host::AclGrants grants;
  grants.allowed_commands["plugin:window|show"] = {main_only};
  grants.allowed_commands["plugin:window|hide"] = {main_only};
  // The same grant stands on both sides for this operation, so the refusal below can come only
  // from the deny entry.
  grants.denied_commands["plugin:window|hide"] = {main_only};
  grants.allowed_commands["get_app_version"] = {main_only};
  // Brings application commands under the grants. From here "get_app_version" passes because of
  // its own entry, and "login", which has none, is refused.
  grants.application_manifest = true;
  const host::AclAuthority authority(host::acl_manifests(), grants);

  EXPECT_TRUE(check(authority, "plugin:window|show", "main"));
  EXPECT_FALSE(check(authority, "plugin:window|show", "debug-console"));
  EXPECT_FALSE(authority.check({"plugin:window|show", "main", "main", "https://example.org"}));
  EXPECT_FALSE(check(authority, "plugin:window|hide", "main"));  // a deny wins
  // With an application manifest the application commands are examined too.
  EXPECT_TRUE(check(authority, "get_app_version", "main"));
  auto refused = check(authority, "login", "main");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Command login not allowed by ACL");
}

// The manifests are the gate's input: a grant of an operation that none of
// them describes lets nothing through.
TEST(AclAuthority, GrantsReachOnlyWhatTheManifestsDescribe) {
  const host::AclGrant main_only{{"main"}, {"main"}, {std::string(host::kAppOrigin)}};
  host::AclGrants grants;
  // All six operations receive an identical grant, so any difference in outcome comes from the
  // manifests. Two are described; the others have an unknown command, an unknown module, a second
  // "|", or name "core" itself as the module.
  for (const char* operation : {"plugin:window|show", "plugin:window|teleport", "plugin:nothing|show",
                                "plugin:shell|open", "plugin:shell|open|x", "plugin:core|show"}) {
    grants.allowed_commands[operation] = {main_only};
  }
  const host::AclAuthority authority(host::acl_manifests(), grants);
  EXPECT_TRUE(check(authority, "plugin:window|show"));
  EXPECT_TRUE(check(authority, "plugin:shell|open"));
  for (const char* undescribed :
       {"plugin:window|teleport", "plugin:nothing|show", "plugin:shell|open|x", "plugin:core|show"}) {
    SCOPED_TRACE(undescribed);
    EXPECT_FALSE(authority.describes(undescribed));
    EXPECT_FALSE(check(authority, undescribed));
  }

  // Without the window module's manifest its operations are not described.
  auto manifests = host::acl_manifests();
  // The erase affects this local map alone, so the shared authority keeps its window manifest. The
  // grants are unchanged, which shows that a grant loses its effect together with the description.
  manifests.erase("core:window");
  const host::AclAuthority without_windows(std::move(manifests), grants);
  auto refused = check(without_windows, "plugin:window|show");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Command plugin:window|show not allowed by ACL");
  EXPECT_TRUE(check(without_windows, "plugin:shell|open"));
}

}  // namespace

// The application's grants: the main window follows the launcher's four event
// names and opens web links; the argument decides, and everything else is
// refused with the one refusal text.
TEST(AclAuthority, AppGrantsFollowTheirScopes) {
  const host::AclAuthority authority(host::acl_manifests(), host::app_grants());
  // One request and its outcome. The key and value become the single member of the argument
  // object, and window fills both label fields.
  struct Case {
    const char* operation;
    const char* key;
    const char* value;
    const char* window;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:event|listen", "event", "launcher://progress", "main", true},
      {"plugin:event|listen", "event", "launcher-progress", "main", true},
      {"plugin:event|listen", "event", "launcher://log", "main", true},
      {"plugin:event|listen", "event", "minecraft://state", "main", true},
      {"plugin:event|unlisten", "event", "minecraft://state", "main", true},
      {"plugin:event|listen", "event", "debug-console://sync", "debug-console", false},
      {"plugin:event|listen", "event", "launcher://progress", "debug-console", false},
      {"plugin:event|listen", "event", "launcher://progress*", "main", false},
      {"plugin:event|listen", "event", "launcher://", "main", false},
      {"plugin:event|listen", "name", "launcher://progress", "main", false},
      {"plugin:event|emit_to", "event", "launcher://progress", "main", false},
      {"plugin:event|emit", "event", "launcher://progress", "main", false},
      {"plugin:shell|open", "path", "https://t.me/tessary", "main", true},
      {"plugin:shell|open", "path", "http://127.0.0.1:8080/news", "main", true},
      {"plugin:shell|open", "path", "file:///etc/passwd", "main", false},
      {"plugin:shell|open", "path", "javascript:alert(1)", "main", false},
      {"plugin:shell|open", "path", "https", "main", false},
      {"plugin:shell|open", "path", "https://t.me/tessary", "debug-console", false},
      {"plugin:shell|execute", "path", "https://t.me/tessary", "main", false},
      {"plugin:window|get_all_windows", "event", "launcher://progress", "main", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.value + " " + c.window);
    // The request takes the address of this value, so it has to be a named object that lives
    // through the check.
    const json::Value args = json::Object{{c.key, json::Value(c.value)}};
    auto checked = authority.check({c.operation, c.window, c.window, host::kAppOrigin, &args});
    // Compares the outcome for both kinds of row; the error text is read only for those that
    // expect a refusal.
    EXPECT_EQ(checked.has_value(), c.allowed);
    if (!c.allowed) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), std::string("Command ") + c.operation + " not allowed by ACL");
    }
  }
  // Another origin, or no arguments at all, is refused.
  const json::Value args = json::Object{{"event", json::Value("launcher://log")}};
  EXPECT_FALSE(authority.check({"plugin:event|listen", "main", "main", "https://example.org", &args}));
  EXPECT_FALSE(authority.check({"plugin:event|listen", "main", "main", host::kAppOrigin}));
  // A number where the event name belongs is not in the scope.
  const json::Value numbered = json::Object{{"event", json::Value(3)}};
  EXPECT_FALSE(authority.check({"plugin:event|listen", "main", "main", host::kAppOrigin, &numbered}));
}
