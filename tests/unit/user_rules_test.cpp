// The per-user rules of manifest entries.

#include "sync/user_rules.hpp"

#include <gtest/gtest.h>

#include "support/json_text.hpp"

using namespace tessary;
using tessary::sync::collect_user_rule_context;
using tessary::sync::user_rules_exclude;
using tessary::sync::UserRuleContext;
using tessary::testing::json_array_items;
using tessary::testing::parsed_json;

namespace {

// Reads a profile from JSON text. Text that does not fit fails the test and is shown, and an empty
// profile is returned so that the caller can go on.
model::UserProfile profile_of(std::string_view json_text) {
  auto profile = json::from_value<model::UserProfile>(parsed_json(json_text));
  EXPECT_TRUE(profile.has_value()) << json_text;
  return profile ? *profile : model::UserProfile{};
}

}  // namespace

TEST(UserRuleContext, FromTheSignedInProfile) {
  // No profile gives no context, whereas the empty profile at the end gives a context with nothing
  // in it.
  EXPECT_FALSE(collect_user_rule_context(std::nullopt).has_value());

  // Roles: 3 is the profile's own. The first donate role gives 6, as its role_id is text and
  // roleId is used instead; the second gives 7, as role_id comes before roleId; the third has only
  // 1.5, which is no whole number. Categories are trimmed and put in lower case. Each donate role
  // gives one: its category if that has text, else its title, so "Gold" is left out but "silver"
  // and "bronze" are taken. List items that are not objects are skipped.
  const auto context = collect_user_rule_context(profile_of(R"({
    "id": 9, "uuid": " U-1 ", "nickname": "  ", "email": "e@x", "roleId": 3, "roleName": " VIP ",
    "donateRoles": [
      {"role_id": "5", "roleId": 6, "role_title": "  ", "roleTitle": "Gold", "category": " Donors "},
      {"role_id": 7, "roleId": 8, "roleTitle": " Silver "},
      {"role_id": 1.5, "role_title": 4, "roleTitle": "Bronze", "category": "  "},
      "not an object", 11
    ]})"));
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->uuid, "U-1");
  // A nickname of blanks counts as none, so it can never match a rule.
  EXPECT_FALSE(context->nickname.has_value());
  EXPECT_EQ(context->role_ids, (std::unordered_set<std::int64_t>{3, 6, 7}));
  EXPECT_EQ(context->categories, (std::unordered_set<std::string>{"vip", "donors", "silver", "bronze"}));

  const auto empty = collect_user_rule_context(model::UserProfile{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->uuid || empty->nickname);
  EXPECT_TRUE(empty->role_ids.empty() && empty->categories.empty());
}

TEST(UserRules, ExcludeByTheFirstRuleThatSaysSo) {
  const auto steve = *collect_user_rule_context(profile_of(
      R"({"uuid":"AbC-1","nickname":"steve","roleId":7,"roleName":"vip","donateRoles":[{"category":"Donor"}]})"));
  // A player without identifiers, roles or categories matches no list. Deny rules therefore cannot
  // exclude this one, while an allow list with usable values does.
  const auto nobody = *collect_user_rule_context(model::UserProfile{});
  // An allow list excludes whoever is not on it, and a deny list whoever is, even if an allow list
  // names the same player. In the requiredRoleId row the allowed roles become 5 and 7, so steve's
  // 7 is enough. Values of the wrong kind are dropped, and a list with nothing left sets no limit:
  // ["7", 7.0] excludes neither player. A key that is present hides its other spelling, even when
  // its own value is useless.
  const struct {
    const char* name;
    const char* entry;
    bool steve_excluded;
    bool nobody_excluded;
  } cases[] = {
      {"no rules", R"({"path":"a"})", false, false},
      {"allow users by nickname, any case", R"({"rules":{"allowUsers":[" Steve "]}})", false, true},
      {"allow users by uuid", R"({"rules":{"allow_users":"abc-1"}})", false, true},
      {"allow users without a match", R"({"rules":{"allowUsers":["alex"]}})", true, true},
      {"deny users", R"({"rules":{"denyUsers":["STEVE"]}})", true, false},
      {"deny users never excludes a player without identifiers", R"({"rules":{"deny_users":["", "x"]}})", false, false},
      {"first key present, whatever its value", R"({"rules":{"denyUsers":5,"deny_users":["steve"]}})", false, false},
      {"rules read from the entry when not an object", R"({"rules":[1],"denyUsers":"steve"})", true, false},
      {"rules object wins over entry keys", R"({"rules":{},"denyUsers":"steve"})", false, false},
      {"allowed role", R"({"rules":{"allowRoleIds":7}})", false, true},
      {"required role is one more allowed role", R"({"rules":{"allowRoleIds":[5],"requiredRoleId":7}})", false, true},
      {"snake case role keys", R"({"rules":{"allow_role_ids":[5],"required_role_id":[8]}})", true, true},
      {"deny role wins", R"({"rules":{"allowRoleIds":[7],"denyRoleIds":[7]}})", true, true},
      {"deny role, other id", R"({"rules":{"deny_role_ids":[5]}})", false, false},
      {"role ids of other kinds are skipped", R"({"rules":{"allowRoleIds":["7", 7.0]}})", false, false},
      {"allowed category", R"({"rules":{"allowCategories":["DONOR"]}})", false, true},
      {"allowed category missing", R"({"rules":{"allow_categories":["gold"]}})", true, true},
      {"denied category", R"({"rules":{"denyCategories":"VIP"}})", true, false},
      {"deny wins over allow", R"({"rules":{"allowUsers":"steve","denyUsers":"steve"}})", true, true},
  };
  for (const auto& c : cases) {
    const json::Value entry = parsed_json(c.entry);
    // Both players are checked against the same parsed entry, so a difference between them comes
    // from their contexts alone.
    EXPECT_EQ(user_rules_exclude(entry, steve), c.steve_excluded) << c.name;
    EXPECT_EQ(user_rules_exclude(entry, nobody), c.nobody_excluded) << c.name;
  }
}
