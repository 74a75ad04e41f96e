/*
 * Reduces a player's profile to a small set of texts and role ids, then tests a manifest entry's
 * allow and deny lists against it by set membership. collect_user_rule_context builds the context
 * and user_rules_exclude only reads it, so one context can serve many entries. Categories are
 * lower-cased while the context is built, but the uuid and nickname keep their case there and are
 * lower-cased at each test. Set lookups are exact, so both sides must be folded alike or equal
 * names stop matching.
 */
#include "sync/user_rules.hpp"

#include <algorithm>
#include <vector>

#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "model/json_members.hpp"
#include "sync/manifest.hpp"

namespace tessary::sync {

namespace {

std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void add_category(UserRuleContext& context, std::string_view text) {
  std::string lowered = base::trim_lower_unicode(text);
  if (!lowered.empty()) context.categories.insert(std::move(lowered));
}

// The first of the keys whose value is of the wanted kind.
const json::Value* first_of_kind(const json::Value& object, std::string_view key, std::string_view alias,
                                 bool (json::Value::*is_kind)() const) {
  // The kind is tested before the alias is tried, so a first key of the wrong kind does not hide
  // the second: {"role_id": "x", "roleId": 7} yields 7.
  const json::Value* value = object.get(key);
  if (value != nullptr && (value->*is_kind)()) return value;
  value = object.get(alias);
  if (value != nullptr && (value->*is_kind)()) return value;
  return nullptr;
}

void add_donate_role(UserRuleContext& context, const json::Value& role) {
  if (!role.is_object()) return;
  if (const json::Value* id = first_of_kind(role, "role_id", "roleId", &json::Value::is_integer)) {
    // When as_i64 gives nothing the id is skipped, yet the title and category of the same role
    // still count.
    if (auto value = id->as_i64()) context.role_ids.insert(*value);
  }
  if (const json::Value* title = first_of_kind(role, "role_title", "roleTitle", &json::Value::is_string)) {
    add_category(context, *title->string_if());
  }
  if (const json::Value* category = role.get("category"); category != nullptr && category->is_string()) {
    add_category(context, *category->string_if());
  }
}

std::vector<std::string> lowered_list(const json::Value* value) {
  std::vector<std::string> items = json_string_list(value);
  for (std::string& item : items) item = base::to_lower_unicode(item);
  return items;
}

template <class Item, class Set>
bool any_in_set(const std::vector<Item>& items, const Set& set) {
  // False when either side is empty, which is why the allow rules below test for an empty list
  // separately.
  return std::any_of(items.begin(), items.end(), [&](const Item& item) { return set.contains(item); });
}

}  // namespace

std::optional<UserRuleContext> collect_user_rule_context(const std::optional<model::UserProfile>& profile) {
  if (!profile) return std::nullopt;
  UserRuleContext context;
  context.uuid = trimmed_non_empty(profile->uuid);
  context.nickname = trimmed_non_empty(profile->nickname);
  if (profile->role_id) context.role_ids.insert(*profile->role_id);
  if (profile->role_name) add_category(context, *profile->role_name);
  if (profile->donate_roles) {
    for (const json::Value& role : *profile->donate_roles) add_donate_role(context, role);
  }
  return context;
}

bool user_rules_exclude(const json::Value& entry, const UserRuleContext& context) {
  const json::Value* rules_value = entry.get("rules");
  // When "rules" is an object, rule keys on the entry itself are not looked at, even for rules the
  // object lacks.
  const json::Value& rules = rules_value != nullptr && rules_value->is_object() ? *rules_value : entry;

  // Either identifier may match. With neither known the set is empty, so a deny list cannot match
  // and a non-empty allow list excludes the player.
  std::unordered_set<std::string> identifiers;
  for (const auto* id : {&context.uuid, &context.nickname}) {
    if (*id) identifiers.insert(base::to_lower_unicode(**id));
  }

  if (any_in_set(lowered_list(json::first_present(rules, {"denyUsers", "deny_users"})), identifiers)) return true;
  const std::vector<std::string> allow_users = lowered_list(json::first_present(rules, {"allowUsers", "allow_users"}));
  if (!allow_users.empty() && !any_in_set(allow_users, identifiers)) return true;

  std::vector<std::int64_t> allow_roles =
      json_role_id_list(json::first_present(rules, {"allowRoleIds", "allow_role_ids"}));
  const std::vector<std::int64_t> required =
      json_role_id_list(json::first_present(rules, {"requiredRoleId", "required_role_id"}));
  // Both lists are alternatives: with allowed role 1 and required role 2, a player who holds only
  // role 1 passes this step.
  allow_roles.insert(allow_roles.end(), required.begin(), required.end());
  if (!allow_roles.empty() && !any_in_set(allow_roles, context.role_ids)) return true;
  if (any_in_set(json_role_id_list(json::first_present(rules, {"denyRoleIds", "deny_role_ids"})), context.role_ids)) {
    return true;
  }

  const std::vector<std::string> allow_categories =
      lowered_list(json::first_present(rules, {"allowCategories", "allow_categories"}));
  if (!allow_categories.empty() && !any_in_set(allow_categories, context.categories)) return true;
  // An entry without rules gets here with empty lists and yields false, so it applies to everyone.
  return any_in_set(lowered_list(json::first_present(rules, {"denyCategories", "deny_categories"})),
                    context.categories);
}

}  // namespace tessary::sync
