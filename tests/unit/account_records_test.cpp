// The account and session records: sign-in and registration payloads, the
// session, the user profile, the stored game credentials and the login result.

#include "model/account_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/command_args.hpp"
#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::AuthPayload;
using model::AuthSession;
using model::GmlCredentials;
using model::LoginResult;
using model::RegisterPayload;
using model::UserProfile;
using testing::Fails;
using testing::WritesBack;

// The nine keys in the order the record is written in. An unset field is written as null, not
// dropped. The profile cases and the login result both compare with this text.
constexpr const char* kEmptyProfile =
    R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,"roleName":null,"roleColor":null,)"
    R"("money":null,"donateRoles":null})";

// Fills in the optional refresh token and login too, so that the comparison after reading back
// covers them.
AuthSession full_session() { return AuthSession{"acc", "ref", 1700000000, "player"}; }

UserProfile full_profile() {
  UserProfile p;
  p.id = 7;
  p.uuid = "u-1";
  p.nickname = "Steve";
  p.email = "s@example.org";
  p.role_id = 2;
  p.role_name = "VIP";
  p.role_color = "#ff0000";
  p.money = 12.5;
  // The list takes arbitrary JSON values, here an object and a bare number. The object is given
  // with server_id first but is expected with role_title first even in the record's own text,
  // because the members of a json::Value stand in byte order.
  p.donate_roles =
      std::vector<json::Value>{testing::parse_value(R"({"server_id":1,"role_title":"VIP"})"), std::uint64_t{1}};
  return p;
}

TEST(AccountRecords, OfferTheOperationsOfTheirTable) {
  // The masks are compared whole, so an operation offered beyond the list fails just as a missing
  // one does. The two payloads can only be read from a value, and LoginResult can only be written;
  // a new operation on a record needs a change here.
  constexpr unsigned all =
      json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty | json::kToValue;
  EXPECT_EQ(testing::offered_ops<AuthSession>(), all);
  EXPECT_EQ(testing::offered_ops<UserProfile>(), all);
  EXPECT_EQ(testing::offered_ops<AuthPayload>(), json::kFromValue);
  EXPECT_EQ(testing::offered_ops<RegisterPayload>(), json::kFromValue);
  EXPECT_EQ(testing::offered_ops<GmlCredentials>(), json::kFromText | json::kWritePretty);
  EXPECT_EQ(testing::offered_ops<LoginResult>(), json::kWriteCompact);
}

TEST(AccountRecords, AuthPayloadFromValue) {
  // Missing fields are reported in field order: {"login":"l"} lacks both password and remember,
  // and the error names password. The code may be left out of an object, where absent and null
  // both give nullopt, while "" stays a present, empty text. In an array it cannot be left out:
  // three elements fail on their length, so null has to hold the fourth place. Booleans are not
  // converted from text, and login is not trimmed.
  testing::run_value_cases<AuthPayload>({
      {"every field", R"({"login":"l","password":"p","remember":true,"totpCode":"123456"})",
       AuthPayload{"l", "p", true, "123456"}},
      {"without a second-factor code", R"({"login":"l","password":"p","remember":false})",
       AuthPayload{"l", "p", false, std::nullopt}},
      {"second-factor code null", R"({"login":"l","password":"p","remember":true,"totpCode":null})",
       AuthPayload{"l", "p", true, std::nullopt}},
      {"an empty second-factor code is present", R"({"login":"l","password":"p","remember":true,"totpCode":""})",
       AuthPayload{"l", "p", true, ""}},
      {"texts are kept as sent", R"({"login":" L ","password":"","remember":true})",
       AuthPayload{" L ", "", true, std::nullopt}},
      {"remember as the string true", R"({"login":"l","password":"p","remember":"true"})",
       Fails{R"(invalid type: string "true", expected a boolean)"}},
      {"remember null", R"({"login":"l","password":"p","remember":null})",
       Fails{"invalid type: null, expected a boolean"}},
      {"none of its keys", R"({"user":"l"})", Fails{"missing field `login`"}},
      {"password and remember missing", R"({"login":"l"})", Fails{"missing field `password`"}},
      {"remember missing", R"({"login":"l","password":"p"})", Fails{"missing field `remember`"}},
      {"array of four with null code", R"(["l","p",true,null])", AuthPayload{"l", "p", true, std::nullopt}},
      {"array of three", R"(["l","p",true])", Fails{"invalid length 3, expected struct AuthPayload with 4 elements"}},
      {"array of five", R"(["l","p",true,null,1])", Fails{"invalid length 5, expected fewer elements in array"}},
      {"a number", "5", Fails{"invalid type: integer `5`, expected struct AuthPayload"}},
  });
}

TEST(AccountRecords, AuthPayloadAsTheLoginArgument) {
  // The payload is present in both cases, so it is its decoding that fails. The expected text is
  // the message AuthPayload gives on its own, with the argument and the command named in front.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"payload":{"login":"l","password":"p"}})",
       "invalid args `payload` for command `login`: missing field `remember`"},
      {R"({"payload":["l","p",true]})",
       "invalid args `payload` for command `login`: invalid length 3, expected struct AuthPayload with 4 elements"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args);
    auto decoded = model::decode_arg<AuthPayload>("login", testing::parse_value(args), "payload");
    // An unexpected success leaves the whole test here, since the next line needs an error to
    // read.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), error);
  }
}

TEST(AccountRecords, RegisterPayloadFromValue) {
  const RegisterPayload full{"l", "e@x", "p", "p2"};
  // The order login, email, password, confirmPassword decides the array form as well as which
  // missing field is named: without email and password, the error names email. Keys must match
  // exactly, so confirm_password does not fill the field and confirmPassword is reported missing.
  testing::run_value_cases<RegisterPayload>({
      {"every field", R"({"login":"l","email":"e@x","password":"p","confirmPassword":"p2"})", full},
      {"array form", R"(["l","e@x","p","p2"])", full},
      {"email and password missing", R"({"login":"l","confirmPassword":"p2"})", Fails{"missing field `email`"}},
      {"empty object", "{}", Fails{"missing field `login`"}},
      {"only confirmPassword missing", R"({"login":"l","email":"e@x","password":"p"})",
       Fails{"missing field `confirmPassword`"}},
      {"snake_case is no alias", R"({"login":"l","email":"e@x","password":"p","confirm_password":"p2"})",
       Fails{"missing field `confirmPassword`"}},
      {"a number for a text", R"({"login":"l","email":"e@x","password":"p","confirmPassword":5})",
       Fails{"invalid type: integer `5`, expected a string"}},
      {"array of two", R"(["l","e@x"])", Fails{"invalid length 2, expected struct RegisterPayload with 4 elements"}},
  });
}

TEST(AccountRecords, AuthSessionInBothForms) {
  constexpr const char* full =
      R"({"accessToken":"acc","refreshToken":"ref","expiresAtUnix":1700000000,"login":"player"})";
  // The last item of a failing case is the position in the text. A wrong value is placed at its
  // last character: 600.0 ends at column 42, just before the closing brace. A missing field is
  // known only once the object ends, so {"login":"player"} fails at its brace, column 18. 600.0 is
  // refused although it is whole, while a negative expiry is accepted, as no range is checked.
  testing::run_both_forms_cases<AuthSession>({
      {"every field", full, WritesBack{full}, ""},
      {"without refreshToken and login", R"({"expiresAtUnix":1,"accessToken":"acc"})",
       WritesBack{R"({"accessToken":"acc","refreshToken":null,"expiresAtUnix":1,"login":null})"}, ""},
      {"expiresAtUnix 600.0", R"({"accessToken":"acc","expiresAtUnix":600.0})",
       Fails{"invalid type: floating point `600.0`, expected i64"}, "line 1 column 42"},
      {"without expiresAtUnix", R"({"accessToken":"acc","login":"player"})", Fails{"missing field `expiresAtUnix`"},
       "line 1 column 38"},
      {"without both required fields", R"({"login":"player"})", Fails{"missing field `accessToken`"},
       "line 1 column 18"},
      {"negative expiry", R"({"accessToken":"acc","expiresAtUnix":-1})",
       WritesBack{R"({"accessToken":"acc","refreshToken":null,"expiresAtUnix":-1,"login":null})"}, ""},
  });
}

TEST(AccountRecords, AuthSessionOutputs) {
  // Written straight from the record, the keys keep the record's own order, with login last. The
  // pretty form indents by two spaces and puts no line end after the last brace.
  EXPECT_EQ(json::to_compact_text(full_session()),
            R"({"accessToken":"acc","refreshToken":"ref","expiresAtUnix":1700000000,"login":"player"})");
  EXPECT_EQ(json::to_pretty_text(AuthSession{"acc", std::nullopt, 5, "player"}),
            "{\n"
            "  \"accessToken\": \"acc\",\n"
            "  \"refreshToken\": null,\n"
            "  \"expiresAtUnix\": 5,\n"
            "  \"login\": \"player\"\n"
            "}");
  // Converted to a value, the members stand in byte order of their keys.
  const json::Value value = json::to_value(AuthSession{"acc", std::nullopt, -5, "player"});
  EXPECT_EQ(json::to_compact(value),
            R"({"accessToken":"acc","expiresAtUnix":-5,"login":"player","refreshToken":null})");
  // Walks the object itself, so the order is checked without the text writer, which could
  // otherwise be what sorts the keys.
  std::vector<std::string> keys;
  for (const auto& [key, member] : *value.object_if()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"accessToken", "expiresAtUnix", "login", "refreshToken"}));
  // The pretty text reads back as the same record.
  auto back = json::from_text<AuthSession>(json::to_pretty_text(full_session()));
  // Has to stop the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, full_session());
}

TEST(AccountRecords, UserProfileInBothForms) {
  // Builds the expected text for cases that set only money or donateRoles; the other seven fields
  // are null. Both arguments are pasted in as JSON, so an unset one is passed as "null".
  auto with = [](const std::string& money, const std::string& roles) {
    return R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,"roleName":null,"roleColor":null,)"
           R"("money":)" +
           money + R"(,"donateRoles":)" + roles + "}";
  };
  // No field is required, so {} is a full profile, yet an array still needs nine places. The
  // integer 150 is accepted for money and written as 150.0, while the i64 fields take neither 5.5
  // nor "3". Nested role objects are sorted at each depth: {"d":null,"c":[true]} comes back with c
  // first. A map in place of the roles is reported at column 15, the colon before its brace, so
  // the position does not point inside the map.
  testing::run_both_forms_cases<UserProfile>({
      {"empty object", "{}", WritesBack{kEmptyProfile}, ""},
      {"array of nine nulls", "[null,null,null,null,null,null,null,null,null]", WritesBack{kEmptyProfile}, ""},
      {"every field",
       R"({"id":7,"uuid":"u-1","nickname":"Steve","email":"s@example.org","roleId":2,"roleName":"VIP",)"
       R"("roleColor":"#ff0000","money":12.5,"donateRoles":[]})",
       WritesBack{R"({"id":7,"uuid":"u-1","nickname":"Steve","email":"s@example.org","roleId":2,"roleName":"VIP",)"
                  R"("roleColor":"#ff0000","money":12.5,"donateRoles":[]})"},
       ""},
      {"money 150", R"({"money":150})", WritesBack{with("150.0", "null")}, ""},
      {"money a string", R"({"money":"150"})", Fails{R"(invalid type: string "150", expected f64)"},
       "line 1 column 14"},
      {"donation roles kept in kind and value", R"({"donateRoles":[1,"vip",{"b":2,"a":{"d":null,"c":[true]}},-2.5]})",
       WritesBack{with("null", R"([1,"vip",{"a":{"c":[true],"d":null},"b":2},-2.5])")}, ""},
      {"donation roles not a list", R"({"donateRoles":{"a":1}})", Fails{"invalid type: map, expected a sequence"},
       "line 1 column 15"},
      {"id with a fraction", R"({"id":5.5})", Fails{"invalid type: floating point `5.5`, expected i64"},
       "line 1 column 9"},
      {"roleId as a string", R"({"roleId":"3"})", Fails{R"(invalid type: string "3", expected i64)"},
       "line 1 column 13"},
      {"array of eight", "[null,null,null,null,null,null,null,null]",
       Fails{"invalid length 8, expected struct UserProfile with 9 elements"}, "line 1 column 41"},
  });
}

TEST(AccountRecords, UserProfileOutputs) {
  EXPECT_EQ(json::to_compact_text(full_profile()),
            R"({"id":7,"uuid":"u-1","nickname":"Steve","email":"s@example.org","roleId":2,"roleName":"VIP",)"
            R"("roleColor":"#ff0000","money":12.5,"donateRoles":[{"role_title":"VIP","server_id":1},1]})");
  EXPECT_EQ(json::to_pretty_text(full_profile()),
            "{\n"
            "  \"id\": 7,\n"
            "  \"uuid\": \"u-1\",\n"
            "  \"nickname\": \"Steve\",\n"
            "  \"email\": \"s@example.org\",\n"
            "  \"roleId\": 2,\n"
            "  \"roleName\": \"VIP\",\n"
            "  \"roleColor\": \"#ff0000\",\n"
            "  \"money\": 12.5,\n"
            "  \"donateRoles\": [\n"
            "    {\n"
            "      \"role_title\": \"VIP\",\n"
            "      \"server_id\": 1\n"
            "    },\n"
            "    1\n"
            "  ]\n"
            "}");
  EXPECT_EQ(json::to_compact(json::to_value(full_profile())),
            R"({"donateRoles":[{"role_title":"VIP","server_id":1},1],"email":"s@example.org","id":7,"money":12.5,)"
            R"("nickname":"Steve","roleColor":"#ff0000","roleId":2,"roleName":"VIP","uuid":"u-1"})");
  // Unset fields become null members of the value, so all nine keys can be found in it.
  EXPECT_EQ(json::to_compact(json::to_value(UserProfile{})),
            R"({"donateRoles":null,"email":null,"id":null,"money":null,"nickname":null,"roleColor":null,)"
            R"("roleId":null,"roleName":null,"uuid":null})");
  auto back = json::from_text<UserProfile>(json::to_pretty_text(full_profile()));
  ASSERT_TRUE(back) << back.error().text();
  // The bare role was built from std::uint64_t{1} and comes back as a number parsed from text, so
  // this also requires the two to compare equal.
  EXPECT_EQ(*back, full_profile());
}

TEST(AccountRecords, GmlCredentialsFile) {
  testing::run_text_cases<GmlCredentials>({
      {"both fields", "{\n  \"login\": \"l\",\n  \"password\": \"p\"\n}", GmlCredentials{"l", "p"}},
      {"only the login", "{\n  \"login\": \"l\"\n}", Fails{"missing field `password` at line 3 column 1"}},
      {"a number for the password", R"({"login":"l","password":7})",
       Fails{"invalid type: integer `7`, expected a string at line 1 column 25"}},
  });
  // The password p"w\d holds a quote and a backslash, which would break the text if written raw,
  // so each gets a backslash in front. Reading the text back must take these away again.
  EXPECT_EQ(json::to_pretty_text(GmlCredentials{"player", "p\"w\\d"}),
            "{\n"
            "  \"login\": \"player\",\n"
            "  \"password\": \"p\\\"w\\\\d\"\n"
            "}");
  auto back = json::from_text<GmlCredentials>(json::to_pretty_text(GmlCredentials{"player", "p\"w\\d"}));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, (GmlCredentials{"player", "p\"w\\d"}));
}

TEST(AccountRecords, LoginResultCompact) {
  // A profile with nothing set is still written as an object of nine nulls, not as null. Nested
  // records keep their own key order, which is why kEmptyProfile can be pasted in unchanged.
  EXPECT_EQ(json::to_compact_text(LoginResult{full_session(), UserProfile{}}),
            R"({"session":{"accessToken":"acc","refreshToken":"ref","expiresAtUnix":1700000000,"login":"player"},)"
            R"("profile":)" +
                std::string(kEmptyProfile) + "}");
}

}  // namespace
}  // namespace tessary
