/*
 * Covers the steps that turn a version description, a server profile and a sign-in reply into the
 * pieces of a game start: folder, version id, asset index, heap sizes, Java options, game
 * arguments and player identity. Most tests are tables of JSON text with the result expected from
 * it, since the rules are mainly about which source wins when several are present, blank or of the
 * wrong type. The argument tests share one placeholder map and one user, whose values differ from
 * each other so that a swapped field shows.
 */
#include "launch/game_start.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "launch/gml_user.hpp"
#include "model/json_text_reader.hpp"
#include "support/case_name.hpp"

using namespace tessary;
using Args = std::vector<std::string>;

namespace {

// The result is unwrapped unchecked, so the JSON given here has to be well formed.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

model::ServerProfile profile(std::string name, std::optional<std::string> minecraft_version) {
  model::ServerProfile p;
  p.name = std::move(name);
  p.minecraft_version = std::move(minecraft_version);
  return p;
}

// --- the game directory

TEST(GameDirectory, MadeAbsoluteAndNormalOnce) {
  // Taken at run time, so the relative rows hold wherever the test program is started.
  const std::filesystem::path here = std::filesystem::current_path();
  const struct {
    std::string given;
    std::filesystem::path expected;
  } cases[] = {
      {"", here},
      {".", here},
      {"games/tessary", here / "games" / "tessary"},
      {"games/./old/../tessary/", here / "games" / "tessary"},
#ifdef _WIN32
      {"C:\\srv\\games\\..\\tessary", "C:\\srv\\tessary"},
      {"C:/srv/tessary", "C:\\srv\\tessary"},
#else
      {"/srv/games/../tessary", "/srv/tessary"},
      {"/srv/tessary", "/srv/tessary"},
#endif
      // A folder name in Cyrillic ("Игры").
      {"\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/tessary",
       here / tessary::base::path_from_utf8("\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B") / "tessary"},
  };
  // Paths compare element by element, so a leftover dot or a trailing slash would fail a row:
  // games/./old/../tessary/ has to come out as exactly games/tessary below the current folder.
  for (const auto& c : cases) EXPECT_EQ(launch::absolute_game_directory(c.given), c.expected) << '"' << c.given << '"';
}

// --- version id

struct VersionIdCase {
  std::string name;
  std::string description;
  // No value and an empty text are different cases: an empty version is used as it stands, while a
  // missing one moves on to the profile's name.
  std::optional<std::string> minecraft_version;
  std::string expected;
};

class VersionId : public ::testing::TestWithParam<VersionIdCase> {};

// The id comes first, trimmed, if it is a text that is not blank; then the profile's version,
// untrimmed; then the profile's name. With {"id":7} and version " 1.8.9" the result keeps its
// leading blank.
TEST_P(VersionId, FallsBackInOrder) {
  const VersionIdCase& c = GetParam();
  EXPECT_EQ(launch::version_id_of(parse(c.description), profile("Tessary Survival", c.minecraft_version)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionId,
    ::testing::Values(VersionIdCase{"IdTrimmed", R"({"id":" 1.20.1-fabric "})", "1.20.1", "1.20.1-fabric"},
                      VersionIdCase{"BlankIdTakesTheProfileVersion", R"({"id":"  "})", "1.20.1", "1.20.1"},
                      VersionIdCase{"EmptyProfileVersionIsTakenAsItStands", R"({"id":""})", "", ""},
                      VersionIdCase{"NoVersionTakesTheName", R"({})", std::nullopt, "Tessary Survival"},
                      VersionIdCase{"IdNotATextTakesTheVersion", R"({"id":7})", " 1.8.9", " 1.8.9"}),
    tessary::testing::CaseName());

TEST(AssetIndexName, IndexIdThenAssetsThenVersion) {
  // The index id wins over assets and loses its blanks, so " 5 " gives 5.
  EXPECT_EQ(launch::asset_index_name_of(parse(R"({"assetIndex":{"id":" 5 "},"assets":"4"})"), "v"), "5");
  EXPECT_EQ(launch::asset_index_name_of(parse(R"({"assetIndex":{"id":""},"assets":" 4 "})"), "v"), "4");
  // An assetIndex that is not an object is passed over like a missing one, and the empty assets
  // text leaves the version id as the last resort.
  EXPECT_EQ(launch::asset_index_name_of(parse(R"({"assetIndex":"5","assets":""})"), "v"), "v");
}

// --- heap

struct HeapCase {
  std::string name;
  std::uint32_t ram_mb;
  launch::HeapSizes expected;
};

class Heap : public ::testing::TestWithParam<HeapCase> {};

// The first figure is the maximum, never under 1024 in this table; the second is the initial size,
// equal to the maximum up to 2048. So 512 gives 1024 and 1024, 1500 stays 1500 for both, and 4096
// starts at 2048.
TEST_P(Heap, MaximumAndInitial) { EXPECT_EQ(launch::heap_sizes(GetParam().ram_mb), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Heap,
                         ::testing::Values(HeapCase{"Ram512", 512, {1024, 1024}},
                                           HeapCase{"Ram1024", 1024, {1024, 1024}},
                                           HeapCase{"Ram1500", 1500, {1500, 1500}},
                                           HeapCase{"Ram2048", 2048, {2048, 2048}},
                                           HeapCase{"Ram4096", 4096, {4096, 2048}}, HeapCase{"Ram0", 0, {1024, 1024}}),
                         tessary::testing::CaseName());

// --- arguments

const launch::GmlUser kUser{"Steve", "uuid-1", "token-1", "client-1", "xuid-1", "Mojang", "release"};

// Has a value for each name the descriptions below refer to, so no ${...} should survive in an
// expected list.
launch::PlaceholderMap placeholders() {
  return {{"auth_player_name", "Steve"},
          {"classpath", "/a.jar:/b.jar"},
          {"natives_directory", "/natives"},
          {"version_name", "1.20.1"}};
}

TEST(JavaOptions, AgentThenHeapThenTheDescriptionsOptionsWithoutTheirHeap) {
  // Both heap options in here must vanish, whichever list they stand in, because the launcher sets
  // its own. The default-user-jvm list is placed ahead of jvm, and the entry ruled to osx drops
  // out on the systems this test expects.
  const json::Value description = parse(R"({"arguments":{
    "default-user-jvm":["-Xmx8G","-XX:+UseG1GC"],
    "jvm":["-Djava.library.path=${natives_directory}",{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-XstartOnFirstThread"},"-Xms512M","-cp","${classpath}"]}})");
  // The sizes are passed as maximum, then initial, but come out with -Xms in front of -Xmx.
  const Args options = launch::java_options(description, placeholders(), launch::launch_features(),
                                            "/games/javaagent/agent.jar", "https://gml.example/authlib", {4096, 2048});
  EXPECT_EQ(options, (Args{"-javaagent:/games/javaagent/agent.jar=https://gml.example/authlib", "-Xms2048M",
                           "-Xmx4096M", "-XX:+UseG1GC", "-Djava.library.path=/natives", "-cp", "/a.jar:/b.jar"}));
}

TEST(JavaOptions, ADescriptionWithoutAJvmListGetsTheNativesFolderAndTheClasspath) {
  const Args options = launch::java_options(parse(R"({"minecraftArguments":"--username x"})"), placeholders(),
                                            launch::launch_features(), "/j/a.jar", "root", {1024, 1024});
  // Without these three added options Java would find neither the native libraries nor the
  // classes.
  EXPECT_EQ(options, (Args{"-javaagent:/j/a.jar=root", "-Xms1024M", "-Xmx1024M", "-Djava.library.path=/natives",
                           "-cp", "/a.jar:/b.jar"}));
  // An arguments object that lacks a jvm list counts the same as no arguments object, so old and
  // new descriptions end up with equal options.
  const Args only_game = launch::java_options(parse(R"({"arguments":{"game":[]}})"), placeholders(),
                                              launch::launch_features(), "/j/a.jar", "root", {1024, 1024});
  EXPECT_EQ(only_game, options);
}

TEST(RuntimeDownloadReport, TellsTheMebibytesBetweenTheReportsAroundIt) {
  // The download fills the span from 35 to 47 percent of the whole start.
  const auto start = launch::runtime_download_report(launch::JavaKind::Java21, 0, std::uint64_t{190} << 20);
  EXPECT_EQ(start.percent, 35);
  EXPECT_EQ(start.detail, "Загружаем Java 21: 0 / 190 МБ");
  // Half of 190 MiB is half of the 12 points, 35 + 6 = 41. The 5 extra bytes show that the text
  // rounds down to whole mebibytes.
  const auto half = launch::runtime_download_report(launch::JavaKind::Java8, (std::uint64_t{95} << 20) + 5,
                                                    std::uint64_t{190} << 20);
  EXPECT_EQ(half.percent, 41);
  EXPECT_EQ(half.detail, "Загружаем Java 8: 95 / 190 МБ");
  const auto done = launch::runtime_download_report(launch::JavaKind::Java8, std::uint64_t{190} << 20,
                                                    std::uint64_t{190} << 20);
  EXPECT_EQ(done.percent, 47);
  // Without a total no share can be worked out: the percentage is 40 here and the text shows a
  // question mark for the size.
  const auto unknown = launch::runtime_download_report(launch::JavaKind::Java21, std::uint64_t{3} << 20, std::nullopt);
  EXPECT_EQ(unknown.percent, 40);
  EXPECT_EQ(unknown.detail, "Загружаем Java 21: 3 / ? МБ");
}

struct GameArgsCase {
  std::string name;
  std::string description;
  Args expected;
};

class GameArgs : public ::testing::TestWithParam<GameArgsCase> {};

// The options that carry the identity are set from the user after expansion, so a description
// cannot leave a different name, uuid or token in the command.
TEST_P(GameArgs, ExpandedAndIdentityForced) {
  EXPECT_EQ(launch::game_arguments(parse(GetParam().description), placeholders(), launch::launch_features(), kUser),
            GetParam().expected);
}

// Order in which missing identity options are appended. The username is not part of it, as it goes
// in front of these when it is missing and otherwise stays where it was.
const Args kForcedTail = {"--uuid", "uuid-1",     "--accessToken", "token-1", "--userType",
                          "Mojang", "--clientId", "client-1",      "--xuid",  "xuid-1"};

// Takes its list by value, so the caller's head and the shared tail both stay unchanged.
Args with_tail(Args head) {
  head.insert(head.end(), kForcedTail.begin(), kForcedTail.end());
  return head;
}

// The demo entry's rule fails, which leaves the game list empty, and an empty list hands over to
// the legacy text, split at runs of blanks. In the username row ${auth_player_name}x expands to
// Stevex and is then overwritten with Steve. Where options are already present, their values
// change in place and the missing ones follow in the usual order.
INSTANTIATE_TEST_SUITE_P(
    Table, GameArgs,
    ::testing::Values(
        GameArgsCase{"GameArrayWinsOverLegacy",
                     R"({"arguments":{"game":["--version","${version_name}"]},"minecraftArguments":"--legacy x"})",
                     with_tail({"--version", "1.20.1", "--username", "Steve"})},
        GameArgsCase{
            "ExcludedGameEntriesFallBackToLegacy",
            R"({"arguments":{"game":[{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}]},
                         "minecraftArguments":" --version  ${version_name} "})",
            with_tail({"--version", "1.20.1", "--username", "Steve"})},
        GameArgsCase{"UsernameReplacedInPlace", R"({"minecraftArguments":"--username ${auth_player_name}x --width 1"})",
                     with_tail({"--username", "Steve", "--width", "1"})},
        GameArgsCase{"OptionsAlreadyThereKeepTheirPlace",
                     R"({"arguments":{"game":["--xuid","old","--uuid","old","--username","old"]}})",
                     Args{"--xuid", "xuid-1", "--uuid", "uuid-1", "--username", "Steve", "--accessToken", "token-1",
                          "--userType", "Mojang", "--clientId", "client-1"}},
        GameArgsCase{"NoArgumentsAtAll", R"({})", with_tail({"--username", "Steve"})}),
    tessary::testing::CaseName());

// --- the identity in the sign-in reply

model::LaunchRequest request_with(std::optional<std::string> session_login, std::string login) {
  model::LaunchRequest request;
  // Kept apart from the login below, because a session login that is present but empty still wins
  // over it.
  request.session.login = std::move(session_login);
  request.login = std::move(login);
  return request;
}

struct GmlUserCase {
  std::string name;
  std::string reply;
  std::optional<std::string> session_login;
  // Holds the user for a reply that is accepted, or the exact error message for one that is
  // refused.
  std::variant<launch::GmlUser, std::string> expected;
};

class ParseGmlUser : public ::testing::TestWithParam<GmlUserCase> {};

TEST_P(ParseGmlUser, ReadsTheIdentity) {
  const GmlUserCase& c = GetParam();
  auto user = launch::parse_gml_user(parse(c.reply), request_with(c.session_login, "resolved-login"));
  // The kind of value in the row decides which outcome is demanded. The assertions stop the test
  // before a failed result is read as a user, or a good one as an error.
  if (const auto* expected = std::get_if<launch::GmlUser>(&c.expected)) {
    ASSERT_TRUE(user) << user.error().chain();
    EXPECT_EQ(*user, *expected);
  } else {
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), std::get<std::string>(c.expected));
  }
}

// Once a data key is present it is the root, even when null, so an outer uuid does not help. The
// uuid is checked before the token, and a blank token counts as missing. A missing or blank client
// id or xuid becomes the literal text clientId or xuid. A name that is missing or not a text gives
// way to the session login, then to the resolved one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseGmlUser,
    ::testing::Values(
        GmlUserCase{
            "DataObjectIsTheRoot",
            R"({"uuid":"outer","data":{"name":" Alex ","uuid":" u ","accessToken":"t","clientId":"c","xuid":"x"}})",
            std::nullopt, launch::GmlUser{"Alex", "u", "t", "c", "x", "Mojang", "release"}},
        GmlUserCase{"DataNullFailsOnUuidEvenWithAnOuterUuid", R"({"uuid":"u","accessToken":"t","data":null})",
                    std::nullopt, std::string("gml payload is missing uuid")},
        GmlUserCase{"MissingBothReportsTheUuid", R"({"name":"n"})", std::nullopt,
                    std::string("gml payload is missing uuid")},
        GmlUserCase{"BlankTokenIsMissing", R"({"uuid":"u","accessToken":"  "})", std::nullopt,
                    std::string("gml payload is missing accessToken")},
        GmlUserCase{"NoNameTakesTheSessionLoginEvenEmpty", R"({"uuid":"u","accessToken":"t"})", std::string(""),
                    launch::GmlUser{"", "u", "t", "clientId", "xuid", "Mojang", "release"}},
        GmlUserCase{"NoNameNoSessionLoginTakesTheResolvedLogin", R"({"uuid":"u","accessToken":"t","name":1})",
                    std::nullopt, launch::GmlUser{"resolved-login", "u", "t", "clientId", "xuid", "Mojang", "release"}},
        GmlUserCase{"BlankClientIdDefaults", R"({"uuid":"u","accessToken":"t","clientId":" ","xuid":""})",
                    std::string("s"), launch::GmlUser{"s", "u", "t", "clientId", "xuid", "Mojang", "release"}},
        GmlUserCase{"NotAnObject", R"([1,2])", std::nullopt, std::string("gml payload is missing uuid")}),
    tessary::testing::CaseName());

}  // namespace
