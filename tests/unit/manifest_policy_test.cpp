// Manifest documents, directory policies and the two path rules.

#include <gtest/gtest.h>

#include <string>

#include "support/json_text.hpp"
#include "sync/directory_policy.hpp"
#include "sync/manifest.hpp"
#include "sync/relative_path.hpp"

using namespace tessary;
using tessary::testing::json_array_items;
using tessary::testing::parsed_json;
using namespace tessary::sync;
using Strings = std::vector<std::string>;

namespace {

// The text is the whole manifest payload, so a policy sits under its "directory_policy" key and
// the top-level "scope" can be tested too. The defaults are no cleanup and no managed paths, so a
// test that passes only a payload sees just what the payload itself supplies.
DirectoryPolicy policy_of(std::string_view payload_json, bool default_cleanup = false, Strings default_managed = {}) {
  return parse_directory_policy(parsed_json(payload_json), default_cleanup, default_managed);
}

// The parsed value stays in a local because json_string_list takes a pointer. A null pointer is a
// separate input, an absent value, which the tests pass directly.
Strings strings_of(std::string_view text) {
  const json::Value value = parsed_json(text);
  return json_string_list(&value);
}

std::vector<std::int64_t> ids_of(std::string_view text) {
  const json::Value value = parsed_json(text);
  return json_role_id_list(&value);
}

}  // namespace

// Backslashes become slashes, each segment is trimmed, and empty or "." segments are dropped.
// "a\b/./c/" splits into a, b, ".", c and an empty tail, which leaves "a/b/c". A ".." segment is
// kept, not resolved, so that validation can still see and refuse it. Trimming also covers the
// UTF-8 ideographic and no-break spaces, but a tab inside a segment stays.
TEST(RelativePath, Normalization) {
  const struct {
    const char* path;
    const char* normalized;
  } cases[] = {
      {"a\\b/./c/", "a/b/c"},
      {"a/ b /c", "a/b/c"},
      {"/x//y/", "x/y"},
      {"  mods/a.jar ", "mods/a.jar"},
      {"./.", ""},
      {"", ""},
      {"/", ""},
      {"a/../b", "a/../b"},
      {"\\\\server\\share", "server/share"},
      {"\xE3\x80\x80/a/\xC2\xA0"
       "b",
       "a/b"},
      // Already in normal form, and the near misses of that form.
      {"mods/a-1.0.jar", "mods/a-1.0.jar"},
      {".hidden/..x/y.", ".hidden/..x/y."},
      {"a/./b", "a/b"},
      {"./a", "a"},
      {"a/.", "a"},
      {".", ""},
      {"a//b", "a/b"},
      {"a\\b", "a/b"},
      {"a\tb/c", "a\tb/c"},
      {"a /b", "a/b"},
      {"\xD0\xBC\xD0\xBE\xD0\xB4/x", "\xD0\xBC\xD0\xBE\xD0\xB4/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_relative_path(c.path), c.normalized) << c.path;
}

// The checks run on the normalized path, and errors quote that form: "a/ .. /b" is reported as
// "a/../b", and "\C:\x" is caught once its leading backslash is gone. A drive prefix counts only
// as a letter and colon at the very start, so "1:/x" and "mods/C:/x" pass. A NUL byte anywhere
// makes a path invalid.
TEST(RelativePath, Validation) {
  const struct {
    // Both texts are std::string because two rows contain a NUL byte, where a C string would end.
    // Those rows pass explicit lengths: the message prefix has 31 characters, so with the 11-byte
    // path the expected error has 42.
    std::string path;
    std::string result;  // the validated path, or the error
    bool ok;
  } cases[] = {
      {"/mods\\a.jar", "mods/a.jar", true},
      {"mods/./a.jar", "mods/a.jar", true},
      {"mods/C:/x", "mods/C:/x", true},
      {"1:/x", "1:/x", true},
      {"...", "...", true},
      {"mods/../x", "manifest path contains '..': mods/../x", false},
      {"..", "manifest path contains '..': ..", false},
      {"a/ .. /b", "manifest path contains '..': a/../b", false},
      {"C:/x", "manifest path is not relative: C:/x", false},
      {"c:x", "manifest path is not relative: c:x", false},
      {"\\C:\\x", "manifest path is not relative: C:/x", false},
      // A network prefix loses its leading backslashes to normalisation.
      {"\\\\server\\share\\x", "server/share/x", true},
      {"./.", "manifest path is empty after normalization: ", false},
      {"  ", "manifest path is empty after normalization: ", false},
      {std::string("mods/a\0.jar", 11), std::string("manifest path is not relative: mods/a\0.jar", 42), false},
      {std::string("\0", 1), std::string("manifest path is not relative: \0", 32), false},
  };
  for (const auto& c : cases) {
    auto result = validate_manifest_path(c.path);
    // Comparing the outcome first keeps the next check honest: an error text can never be taken
    // for a validated path, or the reverse.
    ASSERT_EQ(result.has_value(), c.ok) << c.path;
    EXPECT_EQ(result ? *result : result.error().message(), c.result) << c.path;
  }
}

// A usable top-level version wins over the one in the payload. Numbers keep their spelling in the
// document, so 2.0 stays "2.0" and 1e20 is not expanded, while strings are trimmed. A blank
// string, null, object or array counts as no version and lets the payload's be tried; a document
// that is not an object has none.
TEST(Manifest, VersionText) {
  const struct {
    const char* document;
    std::optional<std::string> version;
  } cases[] = {
      {R"({"version":3,"payload":{}})", "3"},
      {R"({"version":-4,"payload":{}})", "-4"},
      {R"({"version":1.5,"payload":{}})", "1.5"},
      {R"({"version":2.0,"payload":{}})", "2.0"},
      {R"({"version":1e20,"payload":{}})", "1e20"},
      {R"({"version":true,"payload":{}})", "true"},
      {R"({"version":" 1.2 ","payload":{"version":"x"}})", "1.2"},
      {R"({"version":"  ","payload":{"version":"2.0"}})", "2.0"},
      {R"({"version":7,"payload":{"version":"2.0"}})", "7"},
      {R"({"version":null,"payload":{"version":[1]}})", std::nullopt},
      {R"({"version":{},"payload":{"version":false}})", "false"},
      {R"({"payload":{}})", std::nullopt},
      {R"({"payload":[]})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest_version(parsed_json(c.document)), c.version) << c.document;
}

// A missing build URL and a blank one both give no manifest URL. Otherwise the text is trimmed
// first and then loses its trailing slashes, so "main/// " ends as "main/game/manifest.tsr" with a
// single slash at the join.
TEST(Manifest, GameManifestUrl) {
  const struct {
    std::optional<std::string> build_url;
    std::optional<std::string> url;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"https://cdn.example/builds/main", "https://cdn.example/builds/main/game/manifest.tsr"},
      {" https://cdn.example/builds/main/// ", "https://cdn.example/builds/main/game/manifest.tsr"},
  };
  for (const auto& c : cases) {
    model::ServerProfile profile;
    profile.build_url = c.build_url;
    // The placeholder keeps the row without a URL apart from the row with an empty one in a
    // failure message.
    EXPECT_EQ(game_manifest_url(profile), c.url) << c.build_url.value_or("<none>");
  }
}

TEST(Manifest, TextListsAndRoleIds) {
  EXPECT_EQ(json_string_list(nullptr), Strings{});
  EXPECT_EQ(strings_of(R"(" mods ")"), Strings{"mods"});
  EXPECT_EQ(strings_of(R"("  ")"), Strings{});
  // Unusable items are skipped without failing the list, and a nested array is not flattened: its
  // "c" does not appear.
  EXPECT_EQ(strings_of(R"([" a ", "", 5, null, "b", ["c"]])"), (Strings{"a", "b"}));
  EXPECT_EQ(strings_of("7"), Strings{});
  EXPECT_EQ(strings_of("{}"), Strings{});

  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(json_role_id_list(nullptr), Ids{});
  EXPECT_EQ(ids_of("5"), Ids{5});
  EXPECT_EQ(ids_of("-3"), Ids{-3});
  // Only integers that fit a signed 64-bit id survive. 5e0 equals 5 but is written as a
  // floating-point number, and 18446744073709551615 is dropped, not wrapped to -1.
  EXPECT_EQ(ids_of(R"([1, 2.5, "3", 4, 5e0, 18446744073709551615, -9])"), (Ids{1, 4, -9}));
  EXPECT_EQ(ids_of(R"("5")"), Ids{});

  Strings list{"a", "b"};
  // Existing items keep their places and new ones follow in order of first appearance. The added
  // list is checked against itself too, so its second "c" is not appended.
  extend_unique_strings(list, {"b", "c", "a", "c", "d"});
  EXPECT_EQ(list, (Strings{"a", "b", "c", "d"}));
}

// Within a group of aliases the first key present decides, even when its value is useless:
// "whitelist":5 gives an empty list and "whiteList" is not consulted. Seeds come from two groups
// joined in order: seed, install_once or installOnce, then seedPaths or installOncePaths. Joining
// removes no duplicates, so ["a","a"] and ["a"] give three items.
TEST(DirectoryPolicyReading, AliasesTakeTheFirstKeyPresentWithoutFallThrough) {
  const struct {
    const char* name;
    const char* payload;
    Strings whitelist, blacklist, preserve, seed, managed;
  } cases[] = {
      {"no policy", R"({})", {}, {}, {}, {}, {}},
      {"policy not an object", R"({"directory_policy":[1]})", {}, {}, {}, {}, {}},
      {"each key",
       R"({"directory_policy":{"whitelist":"w","blacklist":["b"],"preserve":[" p "],"seed":"s","managed":"m"}})",
       {"w"},
       {"b"},
       {"p"},
       {"s"},
       {"m"}},
      {"camel aliases",
       R"({"directory_policy":{"whiteList":"w","blackList":"b","managedPaths":"m"}})",
       {"w"},
       {"b"},
       {},
       {},
       {"m"}},
      {"first alias wins even with an unusable value",
       R"({"directory_policy":{"whitelist":5,"whiteList":"w","blacklist":[],"blackList":"b","managed":"  ","managedPaths":"m"}})",
       {},
       {},
       {},
       {},
       {}},
      {"blank whitelist items", R"({"directory_policy":{"whitelist":["", "  "]}})", {}, {}, {}, {}, {}},
      {"seed groups",
       R"({"directory_policy":{"seed":"a","installOnce":"x","seedPaths":"b","installOncePaths":"y"}})",
       {},
       {},
       {},
       {"a", "b"},
       {}},
      {"seed second aliases",
       R"({"directory_policy":{"install_once":["a"],"installOnce":"x","installOncePaths":"b"}})",
       {},
       {},
       {},
       {"a", "b"},
       {}},
      {"seed third alias",
       R"({"directory_policy":{"installOnce":["a","a"],"seedPaths":["a"]}})",
       {},
       {},
       {},
       {"a", "a", "a"},
       {}},
  };
  for (const auto& c : cases) {
    // The lists printed by a failed comparison do not tell which row they belong to, so the row's
    // name is attached.
    SCOPED_TRACE(c.name);
    const DirectoryPolicy p = policy_of(c.payload);
    EXPECT_EQ(p.whitelist, c.whitelist);
    EXPECT_EQ(p.blacklist, c.blacklist);
    EXPECT_EQ(p.preserve, c.preserve);
    EXPECT_EQ(p.seed, c.seed);
    EXPECT_EQ(p.managed, c.managed);
  }
}

// Inside the policy, "root" hides "scope" merely by being present. When the chosen value is blank
// or not a string, reading moves on to the top-level "scope", not to the policy's own: a blank
// root beside "other" yields "top".
TEST(DirectoryPolicyReading, RootRule) {
  const struct {
    const char* payload;
    std::optional<std::string> root;
  } cases[] = {
      {R"({"directory_policy":{"root":" game "}})", "game"},
      {R"({"directory_policy":{"root":"game","scope":"other"}})", "game"},
      {R"({"directory_policy":{"scope":"other"}})", "other"},
      {R"({"directory_policy":{"root":"  ","scope":"other"},"scope":"top"})", "top"},
      {R"({"directory_policy":{"root":5},"scope":"top"})", "top"},
      {R"({"scope":" top "})", "top"},
      {R"({"directory_policy":{"root":""},"scope":" "})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_of(c.payload).root, c.root) << c.payload;
}

TEST(DirectoryPolicyReading, CleanupAndManagedDefaults) {
  // Only a JSON boolean sets cleanup. The string "true" is tried with both defaults, which shows
  // that it leaves the default alone and is not read as false.
  EXPECT_FALSE(policy_of(R"({"directory_policy":{"cleanup":"true"}})").cleanup);
  EXPECT_TRUE(policy_of(R"({"directory_policy":{"cleanup":"true"}})", true).cleanup);
  EXPECT_TRUE(policy_of(R"({"directory_policy":{"cleanup":true}})").cleanup);
  EXPECT_FALSE(policy_of(R"({"directory_policy":{"cleanup":false}})", true).cleanup);
  EXPECT_EQ(policy_of(R"({})", false, {"mods"}).managed, Strings{"mods"});
  // An empty managed list falls back to the default, so a payload can replace the default paths
  // but cannot clear them this way.
  EXPECT_EQ(policy_of(R"({"directory_policy":{"managed":[]}})", false, {"mods"}).managed, Strings{"mods"});
  EXPECT_EQ(policy_of(R"({"directory_policy":{"managed":"cfg"}})", false, {"mods"}).managed, Strings{"cfg"});
}

TEST(PolicyPatterns, Expansion) {
  const struct {
    Strings patterns;
    Strings expanded;
  } cases[] = {
      {{"/mods/", "mods\\", "mods/*.jar", "mods"}, {"mods", "mods/**", "mods/*.jar"}},
      {{"config"}, {"config", "config/**"}},
      {{"a/b?", "[x]", "{a,b}", "c*"}, {"a/b?", "[x]", "{a,b}", "c*"}},
      {{"", "  ", "/", "./"}, {}},
      {{"x/**", "x"}, {"x/**", "x"}},
      {{" a \\ b "}, {"a/b", "a/b/**"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_policy_patterns(c.patterns), c.expanded);
    EXPECT_EQ(expand_policy_patterns(c.expanded), c.expanded);
  }
}

TEST(PolicyPatterns, SetsMatchThePlainPathAndEverythingBelowIt) {
  // The result has two layers: the outer one fails on a bad pattern, and the inner one is empty
  // when no pattern is left after normalization.
  auto set = build_pattern_set({"config"});
  ASSERT_TRUE(set.has_value());
  ASSERT_TRUE(set->has_value());
  EXPECT_TRUE(matches(**set, "config"));
  EXPECT_TRUE(matches(**set, "config/a/b.txt"));
  EXPECT_FALSE(matches(**set, "configs/x"));
  auto txt = build_pattern_set({"config/*.txt"});
  EXPECT_TRUE(matches(**txt, "config/a/b.txt"));
  auto upper = build_pattern_set({"Mods"});
  EXPECT_FALSE(matches(**upper, "mods/a.jar"));
  auto none = build_pattern_set({" ", "/"});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(PolicyPatterns, AnInvalidPatternNamesTheExpandedPattern) {
  auto set = build_pattern_set({"/mods/[a"});
  ASSERT_FALSE(set.has_value());
  // chain() adds the glob parser's reason to the message, while message(), used below, holds only
  // the outer text. The pattern is quoted without its leading slash because it was normalized
  // before compiling.
  EXPECT_EQ(set.error().chain(), "invalid glob pattern: mods/[a: unclosed character class; missing ']'");
  DirectoryPolicy policy;
  policy.whitelist = {"ok"};
  // The whitelist is valid, so this shows that one bad pattern in another list fails the whole
  // policy.
  policy.managed = {"{a"};
  auto compiled = compile_directory_policy(policy);
  ASSERT_FALSE(compiled.has_value());
  EXPECT_EQ(compiled.error().message(), "invalid glob pattern: {a");
}

TEST(PolicyPatterns, CompiledPolicyHoldsTheExpandedListsAndTheirSets) {
  const DirectoryPolicy read =
      policy_of(R"({"directory_policy":{"whitelist":["mods"],"seed":"options.txt","cleanup":true,"root":"game"}})");
  auto compiled = compile_directory_policy(read);
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(compiled->whitelist, (Strings{"mods", "mods/**"}));
  EXPECT_EQ(compiled->seed, (Strings{"options.txt", "options.txt/**"}));
  EXPECT_TRUE(compiled->whitelist_set.has_value());
  EXPECT_TRUE(compiled->seed_set.has_value());
  // Lists the payload leaves out compile to no set at all, which differs from a set that matches
  // nothing.
  EXPECT_FALSE(compiled->blacklist_set.has_value());
  EXPECT_FALSE(compiled->preserve_set.has_value());
  EXPECT_FALSE(compiled->managed_set.has_value());
  EXPECT_TRUE(compiled->cleanup);

  // This built-in policy takes no payload, yet its managed path shows the same expansion as one
  // that was read and compiled.
  auto mods = optional_mods_policy();
  ASSERT_TRUE(mods.has_value());
  EXPECT_EQ(mods->name, "optional-mods");
  EXPECT_EQ(mods->root, "mods");
  EXPECT_EQ(mods->scope, SyncScope::Game);
  EXPECT_EQ(mods->policy.managed, (Strings{"mods", "mods/**"}));
  EXPECT_TRUE(mods->policy.cleanup);
  EXPECT_TRUE(mods->policy.whitelist.empty());
}
