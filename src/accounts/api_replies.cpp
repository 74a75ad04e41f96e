/*
 * Turns the launcher's records into request bodies and the web API's replies into records, without
 * network or clock: the caller passes in the current time. api.cpp builds a body here, sends it,
 * and hands the parsed reply back, asking about a second factor just for refused sign-ins made
 * without a code. Member names are accepted or sent in two spellings where the sign-in uses them.
 */
#include "accounts/api_replies.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "accounts/api.hpp"
#include "base/text_case.hpp"
#include "model/json_members.hpp"
#include "model/json_writer.hpp"
#include "model/record_io.hpp"

namespace tessary::accounts {

namespace {

// The builtin reports overflow instead of running into undefined behaviour. Two numbers can
// overflow only when they have the same sign, so the sign of b tells which end was passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

bool is_totp_required(const json::Value& reply) {
  if (const json::Value* detail = reply.get("detail"); detail != nullptr && detail->is_object()) {
    if (const auto code = json::string_member(*detail, "code");
        code.has_value() && base::ascii_iequals(*code, "totp_required")) {
      return true;
    }
  }
  // Lower-casing ASCII letters alone is enough here: of all other characters
  // only U+212A (to "k") and U+0130 (to "i" and a combining dot) lower-case to
  // ASCII letters, and neither can complete one of these words.
  const std::string text = base::to_lower_ascii(json::to_compact(reply));
  // Searched in the whole reply, so {"detail":"Enter 2FA code"} matches through "2fa" although its
  // detail is not an object.
  constexpr std::array<std::string_view, 4> kHints = {"totp", "2fa", "two-factor", "authenticator"};
  return std::any_of(kHints.begin(), kHints.end(),
                     [&text](std::string_view hint) { return text.find(hint) != std::string::npos; });
}

bool totp_supplied(const model::AuthPayload& payload) { return payload.totp_code && !payload.totp_code->empty(); }

json::Value login_request_body(const model::AuthPayload& payload, std::string_view hwid) {
  json::Object body{{"hwid", hwid}, {"login", payload.login}, {"password", payload.password}};
  // Without a code neither key is sent, rather than an empty one; a code of one space still counts
  // as supplied.
  if (totp_supplied(payload)) {
    body.insert_or_assign("totpCode", *payload.totp_code);
    body.insert_or_assign("totp_code", *payload.totp_code);
  }
  return body;
}

json::Value register_request_body(const model::RegisterPayload& payload) {
  return json::Object{{"email", payload.email},
                      {"nickname", payload.login},
                      {"password", payload.password},
                      {"password_confirm", payload.confirm_password}};
}

Result<model::AuthSession> session_from_login_reply(const json::Value& reply, std::string login,
                                                    std::int64_t now_unix) {
  const json::Value* access = json::first_present(reply, {"accessToken", "access_token"});
  if (access == nullptr || !access->is_string()) return fail("missing access token");
  std::int64_t lifetime = kDefaultTokenLifetimeSecs;
  if (const json::Value* expires = json::first_present(reply, {"expiresIn", "expires_in"})) {
    // A lifetime that is no integer, such as the text "7200", gives the default 3600 and does not
    // fail the sign-in.
    lifetime = expires->as_i64().value_or(kDefaultTokenLifetimeSecs);
  }
  model::AuthSession session;
  session.access_token = *access->string_if();
  // Optional, unlike the access token: a missing or non-string value leaves the session without a
  // refresh token.
  if (const json::Value* refresh = json::first_present(reply, {"refreshToken", "refresh_token"});
      refresh != nullptr && refresh->is_string()) {
    session.refresh_token = *refresh->string_if();
  }
  // At 1700000000 with a lifetime of 3600 this gives 1700003600. A huge lifetime stops at the
  // largest value instead of wrapping into the past.
  session.expires_at_unix = saturating_add(now_unix, lifetime);
  session.login = std::move(login);
  return session;
}

Result<model::UserProfile> user_profile_from_reply(const json::Value& reply) {
  // A present "user" is used even when it is null, so {"user": null} is not read as the outer
  // object.
  const json::Value* user = reply.get("user");
  return with_context(model::read_value_as<model::UserProfile>(user != nullptr ? *user : reply),
                      "invalid user profile payload");
}

}  // namespace tessary::accounts
