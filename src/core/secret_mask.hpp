#pragma once

#include <string>
#include <string_view>

#include "model/json_value.hpp"

namespace tessary::core {

// Keeps passwords, tokens and second-factor codes out of log lines.
//
// A key is secret when, with '_' and '-' removed and letters compared without
// case, it is one of: password, confirmpassword, token, accesstoken,
// refreshtoken, totpcode. So "password", "confirmPassword", "token",
// "accessToken", "access_token", "refreshToken", "refresh_token", "totpCode"
// and "totp_code" are all secret. A secret's value is replaced by "***".

inline constexpr std::string_view kMaskedSecret = "***";

bool is_secret_key(std::string_view key);

// The value with the value of every secret key replaced, at any depth of
// objects and arrays (null values stay null: they hide nothing).
json::Value mask_secrets(json::Value value);

// A body for a log line: a JSON body is masked as a value and written
// compact; any other text (a cut-off document, a form or query string) has
// the values of `key: value`, `"key": "value"` and `key=value` pairs masked
// where the key is secret.
std::string mask_secrets_in_text(std::string_view body);

}  // namespace tessary::core
