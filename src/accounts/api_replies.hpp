#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/account_records.hpp"
#include "model/json_value.hpp"

// The rules by which the web API client builds its request bodies and reads
// the web API's replies; none of them touches the network.
namespace tessary::accounts {

// Whether a refused sign-in asks for a second factor: a "detail" object whose
// "code" is "totp_required" (ASCII case ignored), or a reply whose compact
// text, lower-cased, mentions "totp", "2fa", "two-factor" or "authenticator"
// (in keys as well as values).
bool is_totp_required(const json::Value& reply);

// Whether the payload supplies a one-time code: present and not empty (not trimmed).
bool totp_supplied(const model::AuthPayload& payload);

// The sign-in object: hwid, login, password, and with a supplied code both
// totpCode and totp_code.
json::Value login_request_body(const model::AuthPayload& payload, std::string_view hwid);

// The registration object: email, nickname (the login), password and
// password_confirm (the confirmation).
json::Value register_request_body(const model::RegisterPayload& payload);

// The session of an accepted sign-in reply: the access token (`accessToken`,
// else `access_token`; a string, else "missing access token"), the lifetime
// (`expiresIn`, else `expires_in`; a signed 64-bit integer, else
// kDefaultTokenLifetimeSecs) added to `now_unix` (saturating at the ends of
// the 64-bit range), the refresh token (`refreshToken`, else `refresh_token`;
// a string, else none) and the login. The second key of each pair is looked
// at only when the first is missing.
Result<model::AuthSession> session_from_login_reply(const json::Value& reply, std::string login,
                                                    std::int64_t now_unix);

// The user of a current-user reply: its member "user" when it has one
// (whatever its value), else the whole reply; "invalid user profile payload"
// when that is not a UserProfile.
Result<model::UserProfile> user_profile_from_reply(const json::Value& reply);

}  // namespace tessary::accounts
