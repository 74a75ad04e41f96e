/*
 * Checks how replies of the accounts service are turned into error texts, a two-factor decision,
 * sessions and profiles, and how the login and registration bodies are written. Most tests are
 * tables: a row holds a JSON reply and the expected result, and one parameterised body parses the
 * reply and compares. Results with several fields are compared as compact JSON text, so member
 * order and spelling count as well as values. The current time is passed in as a constant, which
 * makes expiry times exact.
 */
#include "accounts/api_replies.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "accounts/api.hpp"
#include "net/api_error_message.hpp"
#include "support/case_name.hpp"

using namespace tessary;

namespace {

// Text that does not parse is reported as a test failure, and a default Value is returned so that
// the calling test can go on.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// A row for the error text. The name labels the row through the generator given to the suite;
// GoogleTest needs generated names to be unique within a suite and made of letters, digits and
// underscores.
struct MessageCase {
  const char* name;
  const char* reply;
  const char* expected;
};

class ApiErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ApiErrorMessage, FirstRuleThatApplies) {
  // "F" is the fallback argument, so a row expecting "F" states that no rule found a text.
  EXPECT_EQ(net::api_error_message(parsed(GetParam().reply), "F"), GetParam().expected);
}

// The rows fix the order of the sources: detail.message, detail as a string, message, error, then
// errors. A source of the wrong kind is passed over, but an empty string counts as found. Members
// of errors are visited in byte order, so "email" gives "T" although "password" is written first.
// Within an array the first string wins: [1,null,"M","N"] gives "M".
INSTANTIATE_TEST_SUITE_P(
    Replies, ApiErrorMessage,
    ::testing::Values(
        MessageCase{"detail_object_message_first", R"({"detail":{"message":"A"},"message":"B"})", "A"},
        MessageCase{"detail_object_without_message", R"({"detail":{"code":"x"},"message":"B"})", "B"},
        MessageCase{"detail_object_message_not_text", R"({"detail":{"message":5},"error":"E"})", "E"},
        MessageCase{"detail_string", R"({"detail":"D","message":"B","error":"E"})", "D"},
        MessageCase{"detail_empty_string", R"({"detail":"","message":"B"})", ""},
        MessageCase{"detail_number_skipped", R"({"detail":5,"message":"B"})", "B"},
        MessageCase{"message", R"({"message":"B","error":"E"})", "B"},
        MessageCase{"error", R"({"error":"E","errors":{"a":"x"}})", "E"},
        MessageCase{"errors_in_byte_order", R"({"errors":{"password":["P"],"email":"T"}})", "T"},
        MessageCase{"errors_first_string_of_array", R"({"errors":{"email":[1,null,"M","N"]}})", "M"},
        MessageCase{"errors_skip_members_without_text", R"({"errors":{"a":5,"b":[],"c":{"x":"y"},"d":["Z"]}})", "Z"},
        MessageCase{"errors_array_gives_fallback", R"({"errors":["one","two"]})", "F"},
        MessageCase{"errors_without_text", R"({"errors":{"a":[1,2]}})", "F"},
        MessageCase{"empty_object", "{}", "F"},
        MessageCase{"null", "null", "F"},
        MessageCase{"array", R"([{"message":"B"}])", "F"},
        MessageCase{"string", R"("message")", "F"}),
    tessary::testing::CaseName{});

struct TotpCase {
  const char* name;
  const char* reply;
  bool expected;
};

class IsTotpRequired : public ::testing::TestWithParam<TotpCase> {};

// The whole reply is searched, at any depth and in keys as well as values, so {"totp":null} is
// enough.
TEST_P(IsTotpRequired, CodeOrHintAnywhere) {
  EXPECT_EQ(accounts::is_totp_required(parsed(GetParam().reply)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IsTotpRequired,
    ::testing::Values(TotpCase{"code_in_mixed_case", R"({"detail":{"code":"ToTp_ReQuIrEd"}})", true},
                      TotpCase{"message_mentions_2fa", R"({"message":"Enter your 2FA code"})", true},
                      TotpCase{"authenticator_app", R"({"detail":"Open your AUTHENTICATOR app"})", true},
                      TotpCase{"two_factor", R"({"error":"Two-Factor needed"})", true},
                      TotpCase{"key_named_totp", R"({"totp":null})", true},
                      TotpCase{"escaped_in_the_reply", R"({"message":"\u0054OTP"})", true},
                      TotpCase{"nested_deep", R"({"a":[{"b":{"c":"needs totp"}}]})", true},
                      TotpCase{"other_code_no_hint", R"({"detail":{"code":"invalid_credentials"}})", false},
                      TotpCase{"invalid_credentials", R"({"detail":"Invalid login or password"})", false},
                      TotpCase{"dotted_capital_i_is_no_i", "{\"message\":\"AUTHENT\\u0130CATOR\"}", false},
                      TotpCase{"null", "null", false}),
    tessary::testing::CaseName{});

// Takes one payload through three states of the code: absent, empty and a single space. The
// payload's third field is true throughout, yet has no member in the body.
TEST(LoginRequestBody, MembersInByteOrderWithTheCodeUnderBothKeys) {
  model::AuthPayload payload{"player", "pw", true, std::nullopt};
  EXPECT_EQ(json::to_compact(accounts::login_request_body(payload, "HW")),
            R"({"hwid":"HW","login":"player","password":"pw"})");
  // An empty code is treated like an absent one, and neither key is written.
  payload.totp_code = "";
  EXPECT_EQ(json::to_compact(accounts::login_request_body(payload, "HW")),
            R"({"hwid":"HW","login":"player","password":"pw"})");
  EXPECT_FALSE(accounts::totp_supplied(payload));
  // The code is not trimmed, so one space counts as supplied and is sent as it stands. "totpCode"
  // comes before "totp_code" because "C" has a lower byte value than "_".
  payload.totp_code = " ";
  EXPECT_TRUE(accounts::totp_supplied(payload));
  EXPECT_EQ(json::to_compact(accounts::login_request_body(payload, "HW")),
            R"({"hwid":"HW","login":"player","password":"pw","totpCode":" ","totp_code":" "})");
}

TEST(RegisterRequestBody, LoginIsTheNicknameAndTheConfirmationGoesAsIs) {
  // The spaces around the nickname must survive, and the two differing passwords show that
  // building the body does not compare them.
  const model::RegisterPayload payload{" me ", "me@example.test", "one", "two"};
  EXPECT_EQ(json::to_compact(accounts::register_request_body(payload)),
            R"({"email":"me@example.test","nickname":" me ","password":"one","password_confirm":"two"})");
}

// Stands in for the clock: a lifetime of 7200 must give an expiry of 1700007200.
constexpr std::int64_t kNow = 1700000000;

// The expected field owns its text because session_text builds it at run time, while the other
// fields point to literals.
struct SessionCase {
  const char* name;
  const char* reply;
  // The session's compact form, or the error text.
  std::string expected;
};

class SessionFromLoginReply : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionFromLoginReply, TokensAndLifetime) {
  auto session = accounts::session_from_login_reply(parsed(GetParam().reply), "player", kNow);
  // Reduces success and failure to one string, so an unexpected error shows up in the mismatch
  // with its own message.
  EXPECT_EQ(session ? json::to_compact_text(*session) : session.error().message(), GetParam().expected);
}

// The access token is put in quotes here, but refresh is inserted as raw JSON: callers pass either
// null or a string with its quotes. Doubled braces are fmt's escape for literal ones, and the
// member order must equal that of the session's writer.
std::string session_text(std::string_view access, std::string_view refresh, std::int64_t expires) {
  return fmt::format(R"({{"accessToken":"{}","refreshToken":{},"expiresAtUnix":{},"login":"player"}})", access,
                     refresh, expires);
}

// A camelCase key that is present decides even when its value is null or of the wrong kind; the
// snake_case key is read only in its absence. A bad access token is an error, a bad refresh token
// becomes null. A lifetime that is not a 64-bit integer falls back to 3600, so 1e3 gives kNow +
// 3600 and not kNow + 1000. Negative lifetimes are kept, and a sum past the largest int64 stops at
// that maximum instead of overflowing.
INSTANTIATE_TEST_SUITE_P(
    Replies, SessionFromLoginReply,
    ::testing::Values(
        SessionCase{"camel_case", R"({"accessToken":"a","refreshToken":"r","expiresIn":7200})",
                    session_text("a", R"("r")", kNow + 7200)},
        SessionCase{"snake_case", R"({"access_token":"a","refresh_token":"r","expires_in":60})",
                    session_text("a", R"("r")", kNow + 60)},
        SessionCase{"camel_wins_over_snake", R"({"accessToken":"a","access_token":"b","expiresIn":10,"expires_in":20})",
                    session_text("a", "null", kNow + 10)},
        SessionCase{"empty_token_taken", R"({"accessToken":""})", session_text("", "null", kNow + 3600)},
        SessionCase{"null_token_not_replaced", R"({"accessToken":null,"access_token":"b"})", "missing access token"},
        SessionCase{"number_token", R"({"accessToken":5})", "missing access token"},
        SessionCase{"no_token", R"({"token":"a"})", "missing access token"},
        SessionCase{"not_an_object", R"(["accessToken"])", "missing access token"},
        SessionCase{"negative_lifetime", R"({"accessToken":"a","expiresIn":-60})", session_text("a", "null", kNow - 60)},
        SessionCase{"fraction_lifetime", R"({"accessToken":"a","expiresIn":3600.5})",
                    session_text("a", "null", kNow + 3600)},
        SessionCase{"exponent_lifetime", R"({"accessToken":"a","expiresIn":1e3})",
                    session_text("a", "null", kNow + 3600)},
        SessionCase{"string_lifetime", R"({"accessToken":"a","expiresIn":"7200"})",
                    session_text("a", "null", kNow + 3600)},
        SessionCase{"null_lifetime_not_replaced", R"({"accessToken":"a","expiresIn":null,"expires_in":60})",
                    session_text("a", "null", kNow + 3600)},
        SessionCase{"lifetime_above_i64", R"({"accessToken":"a","expiresIn":9223372036854775808})",
                    session_text("a", "null", kNow + 3600)},
        SessionCase{"sum_saturates", R"({"accessToken":"a","expiresIn":9223372036854775807})",
                    session_text("a", "null", std::numeric_limits<std::int64_t>::max())},
        SessionCase{"refresh_of_another_kind", R"({"accessToken":"a","refreshToken":5,"refresh_token":"r"})",
                    session_text("a", "null", kNow + 3600)}),
    tessary::testing::CaseName{});

// Where a "user" member exists, the profile is read from it and outer fields are ignored, hence
// "n" and not "outer". Without it the reply itself is the profile.
TEST(UserProfileFromReply, TheUserMemberOrTheWholeReply) {
  auto nested = accounts::user_profile_from_reply(parsed(R"({"user":{"id":7,"nickname":"n"},"nickname":"outer"})"));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->id, 7);
  EXPECT_EQ(nested->nickname, "n");
  auto whole = accounts::user_profile_from_reply(parsed(R"({"id":8,"roleName":"admin","donateRoles":[{"x":1}]})"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->id, 8);
  EXPECT_EQ(whole->role_name, "admin");
  // A "user" member that is null or text fails instead of falling back to the whole reply. An id
  // of the wrong kind and a reply that is no object end in the same error.
  for (const char* reply : {R"({"user":null})", R"({"user":"name"})", R"({"id":"seven"})", "5"}) {
    auto failed = accounts::user_profile_from_reply(parsed(reply));
    ASSERT_FALSE(failed) << reply;
    EXPECT_EQ(failed.error().message(), "invalid user profile payload") << reply;
  }
}

}  // namespace
