/*
 * Chooses one source for the sign-in pair, the request or the protected file, and never mixes a
 * login from one with a password from the other.
 */
#include "launch/launch_credentials.hpp"

#include <fmt/core.h>

#include "base/text_trim.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "core/logging.hpp"

namespace tessary::launch {

namespace {

bool blank(std::string_view text) { return base::trim_unicode(text).empty(); }

}  // namespace

Result<model::GmlCredentials> resolve_launch_credentials(const model::LaunchRequest& request) {
  // One blank half rejects both: login "ann" with a password of spaces falls through to the stored
  // pair, stored login included.
  if (!blank(request.login) && !blank(request.password)) {
    core::log_line("[launcher.command] using in-memory credentials");
    return model::GmlCredentials{request.login, request.password};
  }
  auto stored = core::read_protected_json_file<model::GmlCredentials>(core::kGmlAuthFile);
  if (!stored) return fail(stored.error().message());
  // The outer result tells whether reading worked, the inner optional whether anything was stored,
  // so the two are tested in that order.
  if (!*stored) {
    core::log_line("[launcher.command] no stored gml_auth.json found");
    return fail(std::string(kSignInAgainText));
  }
  if (blank((*stored)->login) || blank((*stored)->password)) {
    core::log_line("[launcher.command] stored gml_auth.json is invalid");
    return fail(std::string(kStoredCredentialsDamagedText));
  }
  core::log_line_owned(fmt::format("[launcher.command] using stored credentials login={}", (*stored)->login));
  return std::move(**stored);
}

}  // namespace tessary::launch
