// The launch request and presence payload (read from command arguments) and
// the progress and update-check results (written compact).

#include "model/launch_records.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/command_args.hpp"
#include "support/record_cases.hpp"
#include "support/scoped_env.hpp"

namespace tessary {
namespace {

using model::DiscordActivityPayload;
using model::LauncherProgress;
using model::LaunchRequest;
using model::UpdateCheckResult;
using testing::Fails;

// A bare member without outer braces, to be joined by object(). It has to agree with the values
// that request() fills in.
constexpr const char* kProfile = R"("profile":{"name":"pack","manifest_url":"m"})";
// Leaves out the two optional members of the session, which request() therefore expects as
// nullopt.
constexpr const char* kSession = R"("session":{"accessToken":"acc","expiresAtUnix":5})";

// An object of the given members, joined with commas.
std::string object(std::initializer_list<std::string> members) {
  std::string out = "{";
  for (const std::string& m : members) {
    // A size above 1 means that something follows the opening brace, so a comma goes before each
    // member but the first: two members a and b give {a,b}.
    if (out.size() > 1) out += ',';
    out += m;
  }
  return out + "}";
}

// Builds the record expected from kProfile, kSession and the given texts. Settings are not
// touched, so they hold their defaults, which is what an empty settings object in the input must
// produce.
LaunchRequest request(std::string login, std::string password) {
  LaunchRequest r;
  r.profile.name = "pack";
  r.profile.manifest_url = "m";
  // Filled by position: the token, an absent value, the expiry 5, an absent value. The array cases
  // below give the session in the same order.
  r.session = model::AuthSession{"acc", std::nullopt, 5, std::nullopt};
  r.login = std::move(login);
  r.password = std::move(password);
  return r;
}

// Requests can only be read and results only written. The check is for equality, so giving a
// record a further operation fails here until the expected value is changed.
TEST(LaunchRecords, OfferTheOperationsOfTheirPart) {
  EXPECT_EQ(testing::offered_ops<LaunchRequest>(), json::kFromValue);
  EXPECT_EQ(testing::offered_ops<DiscordActivityPayload>(), json::kFromValue);
  EXPECT_EQ(testing::offered_ops<LauncherProgress>(), json::kWriteCompact);
  EXPECT_EQ(testing::offered_ops<UpdateCheckResult>(), json::kWriteCompact);
}

// Besides an object, the record may come as an array in field order: profile, session, login,
// password, settings. The length must be exactly five; four and six elements fail with different
// messages. An empty array for the settings takes the defaults, as an empty object does.
TEST(LaunchRecords, LaunchRequestFromValue) {
  // Set before any record is built, so that expected and parsed settings are both made with the
  // same folders.
  testing::ScopedKnownFolders folders(std::filesystem::path("/home/player"), std::nullopt);
  // Settings given in part must change only the named values; the others keep their defaults.
  LaunchRequest english = request("l", "p");
  english.settings.language = "en";
  english.settings.ram_mb = 2048;
  // The error cases fix which fault is reported first. Members are read in byte order of their
  // keys, so with a wrong login, password and profile name the login's 5 is reported. Missing
  // members are looked for only afterwards: settings of 5 is named even though the password is
  // absent. Among missing ones the field order decides, so session comes before password. Null is
  // no substitute for any member tried here, whether text or record.
  testing::run_value_cases<LaunchRequest>({
      {"every key; an empty settings object takes the per-key defaults",
       object({kProfile, kSession, R"("login":"l")", R"("password":"p")", R"("settings":{})"}), request("l", "p")},
      {"empty login and password",
       object({kProfile, kSession, R"("login":"")", R"("password":"")", R"("settings":{})"}), request("", "")},
      {"settings given in part",
       object(
           {kProfile, kSession, R"("login":"l")", R"("password":"p")", R"("settings":{"language":"en","ramMb":2048})"}),
       english},
      {"login null", object({kProfile, kSession, R"("login":null)", R"("password":"p")", R"("settings":{})"}),
       Fails{"invalid type: null, expected a string"}},
      {"password null", object({kProfile, kSession, R"("login":"l")", R"("password":null)", R"("settings":{})"}),
       Fails{"invalid type: null, expected a string"}},
      {"without session and password", object({kProfile, R"("login":"l")", R"("settings":{})"}),
       Fails{"missing field `session`"}},
      {"empty object", "{}", Fails{"missing field `profile`"}},
      {"settings null", object({kProfile, kSession, R"("login":"l")", R"("password":"p")", R"("settings":null)"}),
       Fails{"invalid type: null, expected struct LauncherSettings"}},
      {"profile null",
       object({R"("profile":null)", kSession, R"("login":"l")", R"("password":"p")", R"("settings":{})"}),
       Fails{"invalid type: null, expected struct ServerProfile"}},
      {"session null",
       object({kProfile, R"("session":null)", R"("login":"l")", R"("password":"p")", R"("settings":{})"}),
       Fails{"invalid type: null, expected struct AuthSession"}},
      {"a profile with both spellings of a key",
       object({R"("profile":{"name":"pack","serverName":"s","server_name":"s"})", kSession, R"("login":"l")",
               R"("password":"p")", R"("settings":{})"}),
       Fails{"duplicate field `serverName`"}},
      {"a session without its token",
       object(
           {kProfile, R"("session":{"expiresAtUnix":5})", R"("login":"l")", R"("password":"p")", R"("settings":{})"}),
       Fails{"missing field `accessToken`"}},
      {"settings with a bad ramMb",
       object({kProfile, kSession, R"("login":"l")", R"("password":"p")", R"("settings":{"ramMb":-1})"}),
       Fails{"invalid value: integer `-1`, expected u32"}},
      {"of two wrong members the first in byte order",
       object({R"("profile":{"name":1})", kSession, R"("login":5)", R"("password":6)", R"("settings":{})"}),
       Fails{"invalid type: integer `5`, expected a string"}},
      {"a wrong member before a missing one", object({kProfile, kSession, R"("login":"l")", R"("settings":5)"}),
       Fails{"invalid type: integer `5`, expected struct LauncherSettings"}},
      {"array of five", R"([{"name":"pack","manifest_url":"m"},["acc",null,5,null],"l","p",[]])", request("l", "p")},
      {"array of four", R"([{"name":"pack"},["acc",null,5,null],"l","p"])",
       Fails{"invalid length 4, expected struct LaunchRequest with 5 elements"}},
      {"array of six", R"([{"name":"pack"},["acc",null,5,null],"l","p",{},null])",
       Fails{"invalid length 6, expected fewer elements in array"}},
      {"a string", R"("x")", Fails{R"(invalid type: string "x", expected struct LaunchRequest)"}},
  });
}

TEST(LaunchRecords, DiscordActivityPayloadFromValue) {
  DiscordActivityPayload page_sends;
  page_sends.details = "Главное меню";
  page_sends.state = "";
  DiscordActivityPayload started;
  started.start_timestamp = 600;
  DiscordActivityPayload every;
  // Filled by position, in the same order as the array of seven below: details, state, start, then
  // key and text of the large image and of the small one.
  every = DiscordActivityPayload{"d", "s", -5, "lk", "lt", "sk", "st"};
  // Each field is optional, so in an object a missing key and a null give the same record. An
  // array has no such freedom: six nulls fail although each value alone would be accepted. The
  // timestamp is never converted: 600.5 is not rounded, the text "600" is not parsed, and 2^63 is
  // one more than the largest i64, 9223372036854775807.
  testing::run_value_cases<DiscordActivityPayload>({
      {"details and state only", R"({"details":"Главное меню","state":""})", page_sends},
      {"empty object", "{}", DiscordActivityPayload{}},
      {"every field",
       R"({"details":"d","state":"s","startTimestamp":-5,"largeImageKey":"lk","largeImageText":"lt",)"
       R"("smallImageKey":"sk","smallImageText":"st"})",
       every},
      {"startTimestamp 600", R"({"startTimestamp":600})", started},
      {"startTimestamp null", R"({"startTimestamp":null,"state":null})", DiscordActivityPayload{}},
      {"startTimestamp with a fraction", R"({"startTimestamp":600.5})",
       Fails{"invalid type: floating point `600.5`, expected i64"}},
      {"startTimestamp as a string", R"({"startTimestamp":"600"})",
       Fails{R"(invalid type: string "600", expected i64)"}},
      {"startTimestamp 2^63", R"({"startTimestamp":9223372036854775808})",
       Fails{"invalid value: integer `9223372036854775808`, expected i64"}},
      {"a text given a boolean", R"({"largeImageKey":false})",
       Fails{"invalid type: boolean `false`, expected a string"}},
      {"array of seven nulls", "[null,null,null,null,null,null,null]", DiscordActivityPayload{}},
      {"array of seven", R"(["d","s",-5,"lk","lt","sk","st"])", every},
      {"array of six", "[null,null,null,null,null,null]",
       Fails{"invalid length 6, expected struct DiscordActivityPayload with 7 elements"}},
      {"array of eight", "[null,null,null,null,null,null,null,null]",
       Fails{"invalid length 8, expected fewer elements in array"}},
      {"a boolean", "true", Fails{"invalid type: boolean `true`, expected struct DiscordActivityPayload"}},
  });
}

TEST(LaunchRecords, CommandArguments) {
  // The arguments hold a profile directly but no `request` key around it, so decoding stops at the
  // missing key and never looks at the profile.
  auto launch =
      model::decode_arg<LaunchRequest>("launch_minecraft", testing::parse_value(R"({"profile":{}})"), "request");
  // Must stop the test, not just record a failure, because error() below may only be read when
  // there is no value.
  ASSERT_FALSE(launch);
  EXPECT_EQ(launch.error().message(),
            "invalid args `request` for command `launch_minecraft`: command launch_minecraft missing required key "
            "request");
  // Here the key is found and the record inside is wrong. Its own message is kept and put behind
  // the names of the argument and the command.
  auto presence = model::decode_arg<DiscordActivityPayload>(
      "update_discord_activity", testing::parse_value(R"({"payload":{"startTimestamp":1.5}})"), "payload");
  ASSERT_FALSE(presence);
  EXPECT_EQ(presence.error().message(),
            "invalid args `payload` for command `update_discord_activity`: invalid type: floating point `1.5`, "
            "expected i64");
}

TEST(LaunchRecords, LauncherProgressCompact) {
  struct Case {
    std::string name;
    LauncherProgress progress;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"launch without speed",
       {"launch", 100, "Minecraft запускается", std::nullopt},
       R"({"stage":"launch","percent":100,"detail":"Minecraft запускается","speed":null})"},
      {"a file with its speed",
       {"install", 42, "mods/a.jar", "1.5 MB/s"},
       R"({"stage":"install","percent":42,"detail":"mods/a.jar","speed":"1.5 MB/s"})"},
      {"nothing but the stage",
       {"auth", 0, std::nullopt, std::nullopt},
       R"({"stage":"auth","percent":0,"detail":null,"speed":null})"},
      {"escapes in a text",
       {"update", 255, "a\"b\\c\n\x01/", std::nullopt},
       R"({"stage":"update","percent":255,"detail":"a\"b\\c\n\u0001/","speed":null})"},
  };
  for (const auto& c : cases) {
    // All cases run in one test, so without this a failure would not say which one it belongs to.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::serialize_launcher_progress(c.progress), c.expected);
    // Written by hand, the same text as the record table's.
    EXPECT_EQ(model::json::to_compact_text(c.progress), c.expected);
    // Starting from a text that is not empty shows that the function adds to the end and does not
    // overwrite what the caller has.
    std::string appended = "x";
    model::append_launcher_progress(appended, c.progress);
    EXPECT_EQ(appended, "x" + c.expected);
  }
}

TEST(LaunchRecords, UpdateCheckResultCompact) {
  struct Case {
    std::string name;
    UpdateCheckResult result;
    std::string expected;
  };
  // Keys come in a fixed order, and a change in that order fails here because whole texts are
  // compared. Missing notes and date are written as null, a negative date keeps its sign, and the
  // line feed in the notes becomes the two characters \n.
  const std::vector<Case> cases{
      {"no notes and no date",
       {"0.2.0", "0.3.0", std::nullopt, std::nullopt, "windows-x86_64", "https://u.example/t.msi", false},
       R"({"currentVersion":"0.2.0","version":"0.3.0","body":null,"dateUnix":null,"target":"windows-x86_64",)"
       R"("downloadUrl":"https://u.example/t.msi","mandatory":false})"},
      {"every field",
       {"0.2.0", "1.0.0", "Исправления\n- a", -5, "linux", "u", true},
       R"({"currentVersion":"0.2.0","version":"1.0.0","body":"Исправления\n- a","dateUnix":-5,"target":"linux",)"
       R"("downloadUrl":"u","mandatory":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::serialize_update_check_result(c.result), c.expected);
  }
}

}  // namespace
}  // namespace tessary
