#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "model/account_records.hpp"
#include "model/json_value.hpp"

// Per-user rules of manifest entries: which signed-in players get a file.
namespace tessary::sync {

// What the rules compare with, from the signed-in player's profile.
struct UserRuleContext {
  std::optional<std::string> uuid;      // trimmed, when non-empty
  std::optional<std::string> nickname;  // trimmed, when non-empty
  std::unordered_set<std::int64_t> role_ids;
  std::unordered_set<std::string> categories;  // lower-cased role titles and categories
};

// The context of the signed-in player; none when nobody is signed in. The
// role ids are the profile's `roleId` and each `donateRoles` object's
// "role_id" (else "roleId") integer; the categories are the profile's
// `roleName` and each object's "role_title" (else "roleTitle") text and
// "category", trimmed and lower-cased, blank ones left out.
std::optional<UserRuleContext> collect_user_rule_context(const std::optional<model::UserProfile>& profile);

// Whether an entry's rules exclude the player. The rules are read from the
// entry's "rules" object, else from the entry itself; for each rule the
// first present key is read, whatever its value. In order: deny users, allow
// users, allow roles (joined with the required role), deny roles, allow
// categories, deny categories; texts compared trimmed and lower-cased.
bool user_rules_exclude(const json::Value& entry, const UserRuleContext& context);

}  // namespace tessary::sync
