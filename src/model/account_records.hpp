#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// The session that sign-in produces; kept in memory and in session.json.
struct AuthSession {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::int64_t expires_at_unix = 0;
  std::optional<std::string> login;

  bool operator==(const AuthSession&) const = default;
  static const json::RecordTable<AuthSession>& json_table();
  static constexpr unsigned json_ops =
      json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty | json::kToValue;
};

// The signed-in user as the web API reports it.
struct UserProfile {
  std::optional<std::int64_t> id;
  std::optional<std::string> uuid;
  std::optional<std::string> nickname;
  std::optional<std::string> email;
  std::optional<std::int64_t> role_id;
  std::optional<std::string> role_name;
  std::optional<std::string> role_color;
  std::optional<double> money;
  std::optional<std::vector<json::Value>> donate_roles;

  bool operator==(const UserProfile&) const = default;
  static const json::RecordTable<UserProfile>& json_table();
  static constexpr unsigned json_ops =
      json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty | json::kToValue;
};

// The argument `payload` of `login`.
struct AuthPayload {
  std::string login;
  std::string password;
  bool remember = false;
  std::optional<std::string> totp_code;

  bool operator==(const AuthPayload&) const = default;
  static const json::RecordTable<AuthPayload>& json_table();
  static constexpr unsigned json_ops = json::kFromValue;
};

// The argument `payload` of `register`.
struct RegisterPayload {
  std::string login;
  std::string email;
  std::string password;
  std::string confirm_password;

  bool operator==(const RegisterPayload&) const = default;
  static const json::RecordTable<RegisterPayload>& json_table();
  static constexpr unsigned json_ops = json::kFromValue;
};

// The credentials of the last successful sign-in, kept in gml_auth.json for the
// game launch's own sign-in.
struct GmlCredentials {
  std::string login;
  std::string password;

  bool operator==(const GmlCredentials&) const = default;
  static const json::RecordTable<GmlCredentials>& json_table();
  static constexpr unsigned json_ops = json::kFromText | json::kWritePretty;
};

// The result of `login`.
struct LoginResult {
  AuthSession session;
  UserProfile profile;

  static const json::RecordTable<LoginResult>& json_table();
  static constexpr unsigned json_ops = json::kWriteCompact;
};

}  // namespace tessary::model
