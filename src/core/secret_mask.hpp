#pragma once

#include <string>
#include <string_view>

#include "model/json_value.hpp"

namespace tessary::core {

// Keeps passwords, tokens and second-factor codes out of log lines.
//
// A key is secret when, with '_' and '-' removed and letters compared without
// case, it is one of: password, confirmpassword, token, accesstoken,
// refreshtoken, totpcode, jwt, idtoken. So "password", "confirmPassword",
// "token", "accessToken", "access_token", "refreshToken", "refresh_token",
// "totpCode", "totp_code", "jwt" and "id_token" are all secret. A secret's
// value, whatever it is (null included), is replaced by "***", and so is every
// text value that begins with "Bearer ".

inline constexpr std::string_view kMaskedSecret = "***";

bool is_secret_key(std::string_view key);

// The value with the value of every secret key, and every text starting with
// "Bearer ", replaced, at any depth of objects and arrays.
json::Value mask_secrets(json::Value value);

// A body for a log line: a JSON body is masked as a value and written
// compact; any other text (a cut-off document, a form or query string) has
// the values of `key: value`, `"key": "value"` and `key=value` pairs masked
// where the key is secret, and the token after every "Bearer ".
std::string mask_secrets_in_text(std::string_view body);

}  // namespace tessary::core
