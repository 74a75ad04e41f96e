/*
 * Pins down how argument data from a game description becomes a list of process arguments: rules
 * are decided, placeholders filled, array and single-text forms expanded, and the finished list
 * then edited. Most groups are tables, where a case struct supplies the input and expected result,
 * a TEST_P body makes the one call under test, and the instantiation holds the rows. The
 * substitution and expansion tests share the constant kMap, so changing an entry there shifts
 * expected texts in several tables. Tests of functions that edit a list in place work on a local
 * copy of the row's arguments.
 */
#include "launch/launch_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/launch_rules.hpp"
#include "model/json_text_reader.hpp"
#include "support/case_name.hpp"

using namespace tessary;
using Args = std::vector<std::string>;

namespace {

// Unwraps the parse result at once, so it is meant only for literals known to be valid JSON;
// malformed text leaves no value to return.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

// --- rules

struct RulesCase {
  std::string name;
  // JSON text whose outermost value must be an array, because the test dereferences array_if()
  // without checking it.
  std::string rules;
  bool linux_allows;
  bool windows_allows;
};

// Carries no state of its own. The table runs under the suite name "Table/RulesAllow", so the
// plain TEST that also uses the name RulesAllow further down does not mix with it.
class RulesAllow : public ::testing::TestWithParam<RulesCase> {};

// Both platforms are passed explicitly, which makes each row give the same answer on whichever
// system the tests are built for. The feature flags are the launcher's real ones, all false.
TEST_P(RulesAllow, DecidesForBothPlatforms) {
  const json::Value rules = parse(GetParam().rules);
  const json::Object features = launch::launch_features();
  EXPECT_EQ(launch::rules_allow(*rules.array_if(), &features, core::kLinuxX64), GetParam().linux_allows);
  EXPECT_EQ(launch::rules_allow(*rules.array_if(), &features, core::kWindowsX64), GetParam().windows_allows);
}

// An empty list allows, but a list with elements refuses until a rule applies, so ["allow"]
// refuses although its element is no rule. The last rule that applies wins: on Windows, "disallow
// windows" followed by a bare "allow" ends as allowed. A missing or numeric action counts as
// allow, while "Allow" in capitals refuses. The os name is compared without regard to case or
// surrounding blanks, so " Windows " matches Windows only, and an "os" that is not an object sets
// no condition.
INSTANTIATE_TEST_SUITE_P(
    Table, RulesAllow,
    ::testing::Values(RulesCase{"EmptyListAllows", "[]", true, true},
                      RulesCase{"ObjectWithoutKeysAllows", "[{}]", true, true},
                      RulesCase{"OnlyATextElementRefuses", R"(["allow"])", false, false},
                      RulesCase{"AllowForOsxOnlyRefuses", R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
                      RulesCase{"AllowThenDisallowOsxAllows",
                                R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
                      RulesCase{"DisallowWindowsThenAllowAllows",
                                R"([{"action":"disallow","os":{"name":"windows"}},{"action":"allow"}])", true, true},
                      RulesCase{"AllowWindowsInCapitalsWithBlanks", R"([{"action":"allow","os":{"name":" Windows "}}])",
                                false, true},
                      RulesCase{"AllowLinux", R"([{"action":"allow","os":{"name":"linux"}}])", true, false},
                      RulesCase{"DisallowLinuxAfterAllow",
                                R"([{"action":"allow"},{"action":"disallow","os":{"name":"LINUX"}}])", false, true},
                      RulesCase{"ArchX86DoesNotApply", R"([{"action":"allow","os":{"arch":"x86"}}])", false, false},
                      RulesCase{"ArchX86_64Applies", R"([{"action":"allow","os":{"arch":"x86_64"}}])", true, true},
                      RulesCase{"FeatureRequiredTrueNeverApplies",
                                R"([{"action":"allow","features":{"is_demo_user":true}}])", false, false},
                      RulesCase{"FeatureRequiredFalseApplies",
                                R"([{"action":"allow","features":{"has_custom_resolution":false}}])", true, true},
                      RulesCase{"CapitalAllowRefuses", R"([{"action":"Allow"}])", false, false},
                      RulesCase{"NumericActionAllows", R"([{"action":1}])", true, true},
                      RulesCase{"OsNotAnObjectPasses", R"([{"action":"allow","os":"osx"}])", true, true}),
    tessary::testing::CaseName());

// With no map at all, a feature required to be false is met and one required to be true is not,
// just as if the flag were present and false.
TEST(RulesAllow, WithoutAFeatureMapEveryFeatureIsFalse) {
  const json::Value wants_false = parse(R"([{"action":"allow","features":{"x":false}}])");
  const json::Value wants_true = parse(R"([{"action":"allow","features":{"x":true}}])");
  EXPECT_TRUE(launch::rules_allow(*wants_false.array_if(), nullptr));
  EXPECT_FALSE(launch::rules_allow(*wants_true.array_if(), nullptr));
  // The text "true" is not the boolean true, so a flag of the wrong kind does not satisfy the
  // rule.
  const json::Object odd{{"x", "true"}};
  EXPECT_FALSE(launch::rules_allow(*wants_true.array_if(), &odd));
}

// --- placeholders

const launch::PlaceholderMap kMap = {
    {"auth_player_name", "Steve"},
    {"auth_access_token", "tok-123"},
    {"game_directory", "/home/me/My Games/main"},
    {"version_name", "1.20.1"},
    {"empty", ""},
};

struct SubstituteCase {
  std::string name;
  std::string text;
  std::string expected;
};

class SubstitutePlaceholders : public ::testing::TestWithParam<SubstituteCase> {};

// kMap holds an "empty" entry so that a known key with no text can be told from an unknown key:
// the first disappears from the result, the second stays as written.
TEST_P(SubstitutePlaceholders, ReplacesKnownKeysOnce) {
  EXPECT_EQ(launch::substitute_placeholders(GetParam().text, kMap), GetParam().expected);
}

// In the nested row the outer "${" finds no key of its own and stays literal, the inner
// placeholder becomes 1.20.1, and the last brace is plain text, which gives "${1.20.1}". An
// unclosed placeholder is likewise copied through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, SubstitutePlaceholders,
    ::testing::Values(SubstituteCase{"Plain", "--username=${auth_player_name}", "--username=Steve"},
                      SubstituteCase{"UnknownKeyStays", "${unknown} ${auth_player_name}", "${unknown} Steve"},
                      SubstituteCase{"DollarWithoutBraces", "$auth_player_name", "$auth_player_name"},
                      SubstituteCase{"Twice", "${version_name}-${version_name}", "1.20.1-1.20.1"},
                      SubstituteCase{"CaseMatters", "${Version_Name}", "${Version_Name}"},
                      SubstituteCase{"UnclosedStays", "a ${version_name", "a ${version_name"},
                      SubstituteCase{"NestedOpening", "${${version_name}}", "${1.20.1}"},
                      SubstituteCase{"EmptyValue", "x${empty}y", "xy"}),
    tessary::testing::CaseName());

// Substitution has to be a single pass over the template. Replacing key by key over the whole text
// would turn a player name that spells "${auth_access_token}" into the token itself.
TEST(SubstitutePlaceholders, InsertedTextIsNeverReadAgain) {
  launch::PlaceholderMap map = kMap;
  map["auth_player_name"] = "${auth_access_token}";
  EXPECT_EQ(launch::substitute_placeholders("--username ${auth_player_name} ${version_name}", map),
            "--username ${auth_access_token} 1.20.1");
}

TEST(LaunchPlaceholders, FillsTheKeysOfCurrentAndOlderDescriptions) {
  // The fields are filled by position, and each has a different value, so two swapped fields would
  // show up in the map comparison below.
  const launch::GmlUser user{"Steve", "uuid-1", "token-1", "client-1", "xuid-1", "Mojang", "release"};
  const std::filesystem::path game = "/g/game/assembly/Main";
  const std::filesystem::path data = "/g/game_data/assembly/Main";
  const std::vector<std::string> classpath = {"/g/a.jar", "/g/b.jar"};
  auto map = launch::launch_placeholders({user, "1.20.1", game, data, "5", classpath});
  // Must stop the test on failure, since the map is dereferenced right after.
  ASSERT_TRUE(map) << map.error().chain();
  // The folders below the data folder are joined with the system's separator.
  const auto below_data = [&data](const char* name) { return (data / name).string(); };
  const std::string separator(1, core::kThisPlatform.classpath_separator);
  // The whole map is compared, so an added, dropped or changed key must be mirrored here. Some
  // values appear under two keys: the token as auth_access_token and auth_session, the assets
  // folder as assets_root and game_assets. The quick play keys are present but empty, which makes
  // their placeholders vanish instead of remaining in the arguments.
  EXPECT_EQ(*map, (launch::PlaceholderMap{
                      {"auth_player_name", "Steve"},
                      {"version_name", "1.20.1"},
                      {"game_directory", "/g/game/assembly/Main"},
                      {"assets_root", below_data("assets")},
                      {"assets_index_name", "5"},
                      {"auth_uuid", "uuid-1"},
                      {"auth_access_token", "token-1"},
                      {"clientid", "client-1"},
                      {"auth_xuid", "xuid-1"},
                      {"version_type", "release"},
                      {"user_type", "Mojang"},
                      {"natives_directory", below_data("natives")},
                      {"launcher_name", "Tessary Launcher"},
                      {"launcher_version", "0.2.0"},
                      {"classpath", "/g/a.jar" + separator + "/g/b.jar"},
                      {"quickPlayPath", (game / "quickPlay").string()},
                      {"quickPlaySingleplayer", ""},
                      {"quickPlayMultiplayer", ""},
                      {"quickPlayRealms", ""},
                      {"resolution_width", "1280"},
                      {"resolution_height", "720"},
                      {"library_directory", below_data("libraries")},
                      {"classpath_separator", separator},
                      {"user_properties", "{}"},
                      {"auth_session", "token-1"},
                      {"game_assets", below_data("assets")},
                  }));
  // Naming the platform fixes the separator to ";" even when the host uses another one.
  auto windows = launch::launch_placeholders({user, "1.20.1", game, data, "5", classpath}, core::kWindowsX64);
  EXPECT_EQ(windows->at("classpath"), "/g/a.jar;/g/b.jar");
  EXPECT_EQ(windows->at("classpath_separator"), ";");

  // A path that contains the separator cannot be expressed in a classpath: with ":" this one would
  // read as "/g/My" and "Games/a.jar". The call therefore fails as a whole instead of producing a
  // wrong list.
  const std::vector<std::string> broken = {"/g/My" + separator + "Games/a.jar"};
  EXPECT_FALSE(launch::launch_placeholders({user, "1.20.1", game, data, "5", broken}));
}

TEST(LaunchFeatures, SixFlagsAllFalse) {
  // A flag turned true here would let rules that require it apply. For example,
  // has_custom_resolution guards the "--width" option that the argument table expects to be left
  // out.
  EXPECT_EQ(launch::launch_features(), (json::Object{{"has_custom_resolution", false},
                                                     {"has_quick_plays_support", false},
                                                     {"is_demo_user", false},
                                                     {"is_quick_play_multiplayer", false},
                                                     {"is_quick_play_realms", false},
                                                     {"is_quick_play_singleplayer", false}}));
}

// --- argument lists

struct ExpandCase {
  std::string name;
  std::string arguments;
  Args expected;
};

class ExpandArgumentList : public ::testing::TestWithParam<ExpandCase> {};

// The expansion takes no platform, so rows with an os rule depend on the build system and choose
// their expected list accordingly.
TEST_P(ExpandArgumentList, TurnsTheArrayIntoTexts) {
  const json::Value arguments = parse(GetParam().arguments);
  EXPECT_EQ(launch::expand_argument_list(&arguments, kMap, launch::launch_features()), GetParam().expected);
}

// A text element is substituted and kept. An object first has its rules decided, then yields its
// value, either one text or the texts of an array: ["a",1,"${version_name}"] gives "a" and
// "1.20.1", the number being dropped. Rules that are not an array count as no rules, so the value
// is still used, and an object without a value adds nothing even when its rules allow it.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandArgumentList,
    ::testing::Values(
        ExpandCase{"TextsAreSubstituted", R"(["--username","${auth_player_name}"])", {"--username", "Steve"}},
        ExpandCase{"RulesTextCountsAsNone", R"([{"rules":"x","value":"a"}])", {"a"}},
        ExpandCase{"ValueArrayYieldsOnlyItsTexts", R"([{"value":["a",1,"${version_name}"]}])", {"a", "1.20.1"}},
        ExpandCase{"ObjectWithoutValueYieldsNothing", R"([{"rules":[]}])", {}},
        ExpandCase{"RefusedByRules",
                   R"([{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-XstartOnFirstThread"}])",
                   {}},
        // The rules are read with the name of the system built for.
        ExpandCase{"AllowedForLinux",
                   R"([{"rules":[{"action":"allow","os":{"name":"linux"}}],"value":"-Dlinux"}])",
                   core::kThisPlatform.os_name == "linux" ? Args{"-Dlinux"} : Args{}},
        ExpandCase{"AllowedForWindows",
                   R"([{"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-Dwindows"}])",
                   core::kThisPlatform.os_name == "windows" ? Args{"-Dwindows"} : Args{}},
        ExpandCase{
            "FeatureGuardedOptionLeftOut",
            R"([{"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","1"]}])",
            {}},
        ExpandCase{"OtherKindsSkipped", R"([1,null,true,"x"])", {"x"}}),
    tessary::testing::CaseName());

// A null pointer and a value of the wrong kind both give an empty list, so a description without
// this entry is no error.
TEST(ExpandArgumentList, AbsentOrNotAnArrayIsEmpty) {
  EXPECT_EQ(launch::expand_argument_list(nullptr, kMap, launch::launch_features()), Args{});
  const json::Value text("x");
  EXPECT_EQ(launch::expand_argument_list(&text, kMap, launch::launch_features()), Args{});
}

struct LegacyCase {
  std::string name;
  std::string template_text;
  Args expected;
};

class ExpandLegacyArguments : public ::testing::TestWithParam<LegacyCase> {};

// The order matters because kMap's game_directory contains a blank. Substituting first would break
// "/home/me/My Games/main" into "/home/me/My" and "Games/main".
TEST_P(ExpandLegacyArguments, SplitsBeforeSubstituting) {
  const json::Value text(GetParam().template_text);
  EXPECT_EQ(launch::expand_legacy_arguments(&text, kMap), GetParam().expected);
}

// Runs of blanks, tabs and line breaks separate once, and blanks outside ASCII separate too. An
// argument that becomes empty after substitution is removed, so "--a ${empty} --b" gives two
// arguments, not three. When editing the escaped row, keep a letter that is not a hex digit after
// each escape, since a hex escape swallows every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(Table, ExpandLegacyArguments,
                         ::testing::Values(LegacyCase{"BlankInTheFolderStaysOneArgument",
                                                      "--username ${auth_player_name} --gameDir ${game_directory}",
                                                      {"--username", "Steve", "--gameDir", "/home/me/My Games/main"}},
                                           LegacyCase{
                                               "BlanksAtTheEndsAndDoubled", "  --a  x\t\n--b   ", {"--a", "x", "--b"}},
                                           LegacyCase{"UnicodeBlanks", "--a\xC2\xA0x\xE3\x80\x80y", {"--a", "x", "y"}},
                                           LegacyCase{"EmptyValueVanishes", "--a ${empty} --b", {"--a", "--b"}},
                                           LegacyCase{"Blank", "   ", {}}),
                         tessary::testing::CaseName());

TEST(ExpandLegacyArguments, NotATextIsNothing) {
  EXPECT_EQ(launch::expand_legacy_arguments(nullptr, kMap), Args{});
  const json::Value number(5);
  EXPECT_EQ(launch::expand_legacy_arguments(&number, kMap), Args{});
}

// Matching is by the exact prefixes "-Xmx" and "-Xms", case included. A bare "-Xms" goes too,
// while "-Xm" is too short to match, "-xmx1G" differs in case and "-Xss1M" sets the stack, so
// these stay.
TEST(StripMemoryArgs, DropsOnlyTheHeapSizes) {
  EXPECT_EQ(launch::strip_memory_args({"-Xmx2G", "-Xms", "-Xss1M", "-xmx1G", "-Xm", "-Dx=1", "-Xms512M"}),
            (Args{"-Xss1M", "-xmx1G", "-Xm", "-Dx=1"}));
}

struct OptionCase {
  std::string name;
  Args args;
  std::string option;
  std::string value;
  Args expected;
};

class SetGameOption : public ::testing::TestWithParam<OptionCase> {};

// The function edits the list it is given, and the row's parameters are const, hence the copy.
TEST_P(SetGameOption, ReplacesOrAppends) {
  Args args = GetParam().args;
  launch::set_game_option(args, GetParam().option, GetParam().value);
  EXPECT_EQ(args, GetParam().expected);
}

// The list is read as options with their values, so the element after an option is skipped as its
// value whatever it looks like. In "--clientId --xuid --version 1.20.1" the "--xuid" belongs to
// "--clientId", so a new pair is appended at the end. A plain element such as "forgeclient" takes
// no value and moves the reading on by one, which keeps later pairs aligned. Only the first match
// changes, a match at the very end just gains its value, and an empty option or value leaves the
// list alone.
INSTANTIATE_TEST_SUITE_P(
    Table, SetGameOption,
    ::testing::Values(
        OptionCase{"OnlyTheFirstIsChanged",
                   {"--username", "a", "--username", "b"},
                   "--username",
                   "Steve",
                   {"--username", "Steve", "--username", "b"}},
        OptionCase{"LastElementGetsTheValueAppended",
                   {"--x", "1", "--username"},
                   "--username",
                   "Steve",
                   {"--x", "1", "--username", "Steve"}},
        OptionCase{"AnOptionRightAfterAnOptionIsItsValue",
                   {"--x", "--username"},
                   "--username",
                   "Steve",
                   {"--x", "--username", "--username", "Steve"}},
        OptionCase{"MissingIsAppended", {"--x"}, "--xuid", "123", {"--x", "--xuid", "123"}},
        OptionCase{"EmptyValueChangesNothing", {"--username", "a"}, "--username", "", {"--username", "a"}},
        OptionCase{"EmptyOptionChangesNothing", {"a"}, "", "v", {"a"}},
        OptionCase{
            "WhateverFollowsIsReplaced", {"--username", "--uuid"}, "--username", "Steve", {"--username", "Steve"}},
        OptionCase{"AValueThatLooksLikeTheOptionIsNotIt",
                   {"--clientId", "--xuid", "--version", "1.20.1"},
                   "--xuid",
                   "123",
                   {"--clientId", "--xuid", "--version", "1.20.1", "--xuid", "123"}},
        OptionCase{"APlainElementIsSkipped",
                   {"forgeclient", "--username", "a"},
                   "--username",
                   "Steve",
                   {"forgeclient", "--username", "Steve"}}),
    tessary::testing::CaseName());

// Forge's ignore list names the game's jar as "${version_name}.jar"; the
// client jars the classpath really holds are named in it too.
struct IgnoreListCase {
  std::string name;
  Args options;
  // Full paths; only the file name of each is written into the list.
  std::vector<std::string> client_jars;
  Args expected;
};

class IgnoreList : public ::testing::TestWithParam<IgnoreListCase> {};

// The version name is the same for every row, so "1.20.1-forge-47.2.0.jar" is the name that marks
// a list as one to extend.
TEST_P(IgnoreList, NamesTheClientJarsOnTheClasspath) {
  Args options = GetParam().options;
  launch::cover_client_jars_in_ignore_list(options, "1.20.1-forge-47.2.0", GetParam().client_jars);
  EXPECT_EQ(options, GetParam().expected);
}

// Names are added at the end of the list, after a comma, and the neighbouring options stay
// untouched: the parent's jar turns "asm,1.20.1-forge-47.2.0.jar" into
// "asm,1.20.1-forge-47.2.0.jar,1.20.1.jar". A name already listed is not repeated, so two
// different folders that each hold client.jar add it once. A list that lacks the game's own jar
// name is left as it is, even when client jars are given.
INSTANTIATE_TEST_SUITE_P(
    Table, IgnoreList,
    ::testing::Values(
        IgnoreListCase{"TheGamesOwnJarIsNamedAlready",
                       {"-DignoreList=asm,forge-,1.20.1-forge-47.2.0.jar"},
                       {"/d/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.jar"},
                       {"-DignoreList=asm,forge-,1.20.1-forge-47.2.0.jar"}},
        IgnoreListCase{"TheParentsJar",
                       {"-p", "x.jar", "-DignoreList=asm,1.20.1-forge-47.2.0.jar", "-DmergeModules=jna.jar"},
                       {"/d/versions/1.20.1/1.20.1.jar"},
                       {"-p", "x.jar", "-DignoreList=asm,1.20.1-forge-47.2.0.jar,1.20.1.jar", "-DmergeModules=jna.jar"}},
        IgnoreListCase{"AClientJarBesideTheDescriptionAndOnlyOnce",
                       {"-DignoreList=1.20.1-forge-47.2.0.jar"},
                       {"/d/versions/a/client.jar", "/d/versions/b/client.jar"},
                       {"-DignoreList=1.20.1-forge-47.2.0.jar,client.jar"}},
        IgnoreListCase{"AListThatDoesNotNameTheGamesJarStays",
                       {"-DignoreList=asm,securejarhandler"},
                       {"/d/versions/1.20.1/1.20.1.jar"},
                       {"-DignoreList=asm,securejarhandler"}},
        IgnoreListCase{"NoClientJar", {"-DignoreList=1.20.1-forge-47.2.0.jar"}, {}, {"-DignoreList=1.20.1-forge-47.2.0.jar"}}),
    tessary::testing::CaseName());

}  // namespace
