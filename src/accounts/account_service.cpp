/*
 * Signs the player in and out and keeps the resulting session and profile in memory and on disk. A
 * sign-in makes its login and user requests without the file lock, then takes the lock, checks
 * that the count of sign-outs has not moved, and stores the result. sign_out raises that count
 * under the same lock, which is how an overtaken sign-in notices. The news and assemblies lists
 * come through api_get and leave the sign-in state alone.
 */
#include "accounts/account_service.hpp"

#include <fmt/core.h>

#include "accounts/api.hpp"
#include "accounts/assemblies.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "model/record_io.hpp"
#include "net/hwid_submission.hpp"

namespace tessary::accounts {

namespace {

// Keeps the new sign-in on disk: the credentials for the game launch, the
// session when it is to be remembered, the profile. Stops at the first failure.
Status store_sign_in(const model::AuthPayload& payload, const model::AuthSession& session,
                     const model::UserProfile& profile) {
  TRY(core::write_protected_json_file(core::kGmlAuthFile, model::GmlCredentials{payload.login, payload.password}));
  if (payload.remember) TRY(core::write_protected_json_file(core::kSessionFile, session));
  return core::write_json_file(core::kProfileFile, profile);
}

}  // namespace

Result<model::LoginResult> AccountService::sign_in(const model::AuthPayload& payload) {
  // Read before the first request, so a sign-out at any later moment shows as a different count.
  // With 4 here and one sign-out during the requests, the check under the lock sees 5 and stores
  // nothing.
  const std::uint64_t sign_outs_before = sign_outs_.load();
  const core::SecretTextScope password(payload.password);
  model::AuthSession session = TRY(request_login(client_, endpoints_, payload));
  const core::SecretTextScope tokens(
      std::vector<std::string>{session.access_token, session.refresh_token.value_or(std::string())});
  model::UserProfile profile = TRY(fetch_current_user(client_, endpoints_, session.access_token));
  {
    // Covers the check, the files and the memory together; a sign_out that waits here runs
    // afterwards and removes what was just stored.
    std::lock_guard lock(sign_in_files_);
    if (sign_outs_.load() != sign_outs_before) return fail(std::string(kSignInCancelledText));
    // Runs before the assignments below, so a failed write leaves the session and profile in
    // memory as they were.
    TRY(store_sign_in(payload, session, profile));
    *session_.lock() = session;
    *profile_.lock() = profile;
  }
  // Outside the lock because it is a request, and before the return below moves the session away.
  if (auto st = net::submit_hwid(client_, endpoints_.hwid_url, session.access_token); !st) {
    core::log_line(fmt::format("[auth.command] submit_hwid after login failed: {}", st.error().chain()));
  }
  return model::LoginResult{std::move(session), std::move(profile)};
}

Status AccountService::register_account(const model::RegisterPayload& payload) const {
  return request_register(client_, endpoints_, payload);
}

Result<StoredSignIn> AccountService::restore() {
  std::lock_guard lock(sign_in_files_);
  StoredSignIn stored;
  stored.session = TRY(core::read_protected_json_file<model::AuthSession>(core::kSessionFile));
  stored.profile = TRY(core::read_json_file<model::UserProfile>(core::kProfileFile));
  // Reached after both reads succeeded, so a bad profile file cannot leave a half-restored sign-in
  // in memory.
  if (stored.session) *session_.lock() = stored.session;
  if (stored.profile) *profile_.lock() = stored.profile;
  return stored;
}

Status AccountService::sign_out() {
  std::lock_guard lock(sign_in_files_);
  // Raised under the lock: a sign-in has either finished storing, and is erased below, or will
  // find the changed count.
  sign_outs_.fetch_add(1);
  *session_.lock() = std::nullopt;
  *profile_.lock() = std::nullopt;
  // Starts as success and takes the first failure; later ones find it already failed and are
  // dropped.
  Status first = {};
  for (std::string_view name : core::kSignInFiles) {
    auto removed = core::remove_config_file(name);
    if (!removed && first) first = std::move(removed);
  }
  // No sign-in file is written by this process while the lock is held.
  auto swept = core::remove_dead_temporaries(core::kSignInFiles);
  if (!swept && first) first = std::move(swept);
  return first;
}

Result<std::vector<model::NewsItem>> AccountService::news() const {
  const json::Value reply = TRY(api_get(client_, endpoints_.news_url));
  const json::Array* items = reply.array_if();
  if (items == nullptr) {
    return with_context(model::read_value_as<std::vector<model::NewsItem>>(reply), "json conversion failed");
  }
  std::vector<model::NewsItem> news;
  news.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto item = model::read_value_as<model::NewsItem>((*items)[i]);
    if (!item) {
      core::log_line(fmt::format("[launcher.api] news item skipped index={} error={}", i, item.error().chain()));
      continue;
    }
    news.push_back(std::move(*item));
  }
  return news;
}

Result<std::vector<model::ServerProfile>> AccountService::assemblies() {
  const json::Value reply = TRY(api_get(client_, endpoints_.assemblies_url));
  std::vector<model::ServerProfile> profiles = TRY(assemblies_from_reply(reply));
  // Returns nothing to check: a server whose query fails is shown as offline, and the list still
  // succeeds.
  fill_server_statuses(profiles, client_, endpoints_.status_url, status_cache_);
  return profiles;
}

std::optional<model::AuthSession> AccountService::session() { return *session_.lock(); }

std::optional<model::UserProfile> AccountService::profile() { return *profile_.lock(); }

}  // namespace tessary::accounts
