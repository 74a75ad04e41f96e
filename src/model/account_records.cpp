/*
 * Declares how the account records map to JSON, one table per record, which the generic code in
 * json_record.hpp walks to read and write them. A table is a function-local static, built on the
 * first call and shared by later ones. Row order matters: it is the order in which keys are
 * written and the position of each field when a record is read from an array.
 */
#include "model/account_records.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

const json::RecordTable<AuthSession>& AuthSession::json_table() {
  static const json::RecordTable<AuthSession> table{
      "AuthSession",
      {
          field<&AuthSession::access_token>("accessToken", Presence::Required),
          field<&AuthSession::refresh_token>("refreshToken", Presence::Optional),
          field<&AuthSession::expires_at_unix>("expiresAtUnix", Presence::Required),
          field<&AuthSession::login>("login", Presence::Optional),
      }};
  return table;
}

// With every field optional, the object {} reads as a profile without values, while an empty array
// fails with "invalid length 0, expected struct UserProfile with 9 elements".
const json::RecordTable<UserProfile>& UserProfile::json_table() {
  static const json::RecordTable<UserProfile> table{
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
  return table;
}

// `remember` is required although the struct has a default, so leaving it out fails with "missing
// field `remember`". A missing or null totpCode gives no value.
const json::RecordTable<AuthPayload>& AuthPayload::json_table() {
  static const json::RecordTable<AuthPayload> table{
      "AuthPayload",
      {
          field<&AuthPayload::login>("login", Presence::Required),
          field<&AuthPayload::password>("password", Presence::Required),
          field<&AuthPayload::remember>("remember", Presence::Required),
          field<&AuthPayload::totp_code>("totpCode", Presence::Optional),
      }};
  return table;
}

// Required asks for the key and a string, not for content: an empty string passes here.
const json::RecordTable<RegisterPayload>& RegisterPayload::json_table() {
  static const json::RecordTable<RegisterPayload> table{
      "RegisterPayload",
      {
          field<&RegisterPayload::login>("login", Presence::Required),
          field<&RegisterPayload::email>("email", Presence::Required),
          field<&RegisterPayload::password>("password", Presence::Required),
          field<&RegisterPayload::confirm_password>("confirmPassword", Presence::Required),
      }};
  return table;
}

const json::RecordTable<GmlCredentials>& GmlCredentials::json_table() {
  static const json::RecordTable<GmlCredentials> table{
      "GmlCredentials",
      {
          field<&GmlCredentials::login>("login", Presence::Required),
          field<&GmlCredentials::password>("password", Presence::Required),
      }};
  return table;
}

// Both members are records, written through their own tables as nested objects.
const json::RecordTable<LoginResult>& LoginResult::json_table() {
  static const json::RecordTable<LoginResult> table{
      "LoginResult",
      {
          field<&LoginResult::session>("session", Presence::Required),
          field<&LoginResult::profile>("profile", Presence::Required),
      }};
  return table;
}

}  // namespace tessary::model
