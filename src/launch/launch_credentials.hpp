#pragma once

#include <string_view>

#include "base/error.hpp"
#include "model/account_records.hpp"
#include "model/launch_records.hpp"

namespace tessary::launch {

inline constexpr std::string_view kSignInAgainText = "Для запуска игры нужно заново войти в аккаунт";
inline constexpr std::string_view kStoredCredentialsDamagedText =
    "Сохранённые данные аккаунта повреждены, войдите заново";

// The pair for the GML sign-in: the request's login and password when both
// are non-blank (used as they stand), else those kept in gml_auth.json.
// Fails with kSignInAgainText when that file is missing, with
// kStoredCredentialsDamagedText when either stored value is blank, and with
// the reader's own text when the file cannot be read.
Result<model::GmlCredentials> resolve_launch_credentials(const model::LaunchRequest& request);

}  // namespace tessary::launch
