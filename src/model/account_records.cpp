#include "model/account_records.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

const json::RecordSpec<AuthSession>& AuthSession::json_spec() {
  static const json::RecordSpec<AuthSession> spec{
      "AuthSession",
      {
          field<&AuthSession::access_token>("accessToken", Presence::Required),
          field<&AuthSession::refresh_token>("refreshToken", Presence::Optional),
          field<&AuthSession::expires_at_unix>("expiresAtUnix", Presence::Required),
          field<&AuthSession::login>("login", Presence::Optional),
      }};
  return spec;
}

const json::RecordSpec<UserProfile>& UserProfile::json_spec() {
  static const json::RecordSpec<UserProfile> spec{
      "UserProfile",
      {
          field<&UserProfile::id>("id", Presence::Optional),
          field<&UserProfile::uuid>("uuid", Presence::Optional),
          field<&UserProfile::nickname>("nickname", Presence::Optional),
          field<&UserProfile::email>("email", Presence::Optional),
          field<&UserProfile::role_id>("roleId", Presence::Optional),
          field<&UserProfile::role_name>("roleName", Presence::Optional),
          field<&UserProfile::role_color>("roleColor", Presence::Optional),
          field<&UserProfile::money>("money", Presence::Optional),
          field<&UserProfile::donate_roles>("donateRoles", Presence::Optional),
      }};
  return spec;
}

const json::RecordSpec<AuthPayload>& AuthPayload::json_spec() {
  static const json::RecordSpec<AuthPayload> spec{
      "AuthPayload",
      {
          field<&AuthPayload::login>("login", Presence::Required),
          field<&AuthPayload::password>("password", Presence::Required),
          field<&AuthPayload::remember>("remember", Presence::Required),
          field<&AuthPayload::totp_code>("totpCode", Presence::Optional),
      }};
  return spec;
}

const json::RecordSpec<RegisterPayload>& RegisterPayload::json_spec() {
  static const json::RecordSpec<RegisterPayload> spec{
      "RegisterPayload",
      {
          field<&RegisterPayload::login>("login", Presence::Required),
          field<&RegisterPayload::email>("email", Presence::Required),
          field<&RegisterPayload::password>("password", Presence::Required),
          field<&RegisterPayload::confirm_password>("confirmPassword", Presence::Required),
      }};
  return spec;
}

const json::RecordSpec<GmlCredentials>& GmlCredentials::json_spec() {
  static const json::RecordSpec<GmlCredentials> spec{
      "GmlCredentials",
      {
          field<&GmlCredentials::login>("login", Presence::Required),
          field<&GmlCredentials::password>("password", Presence::Required),
      }};
  return spec;
}

const json::RecordSpec<LoginResult>& LoginResult::json_spec() {
  static const json::RecordSpec<LoginResult> spec{
      "LoginResult",
      {
          field<&LoginResult::session>("session", Presence::Required),
          field<&LoginResult::profile>("profile", Presence::Required),
      }};
  return spec;
}

}  // namespace tessary::model
