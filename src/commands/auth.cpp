#include <fmt/format.h>

#include "commands/commands.hpp"
#include "core/config_store.hpp"
#include "core/logging.hpp"
#include "model/account_records.hpp"
#include "accounts/account_files.hpp"
#include "accounts/api.hpp"

namespace tessary::commands {

namespace {

// Keeps the new sign-in on disk: the credentials for the game launch, the
// session when it is to be remembered, the profile. Stops at the first failure.
Status store_sign_in(const model::AuthPayload& payload, const model::AuthSession& session,
                     const model::UserProfile& profile) {
  if (auto st = core::write_protected_json_file(accounts::kGmlAuthFile, model::GmlCredentials{payload.login, payload.password}); !st) {
    return st;
  }
  if (payload.remember) {
    if (auto st = core::write_protected_json_file(accounts::kSessionFile, session); !st) return st;
  }
  return core::write_json_file(accounts::kProfileFile, profile);
}

template <class T>
json::Value value_or_null(const std::optional<T>& record) {
  return record ? json::to_value(*record) : json::Value();
}

}  // namespace

CommandResult login(CommandContext& c) {
  model::AuthPayload payload;
  if (auto st = decode_into(c, "payload", payload); !st) return std::unexpected(st.error());
  const Services& state = c.services;
  auto session = accounts::request_login(state.http_client, state.api_endpoints, payload);
  if (!session) return std::unexpected(std::move(session.error()));
  auto profile = accounts::fetch_current_user(state.http_client, state.api_endpoints, session->access_token);
  if (!profile) return std::unexpected(std::move(profile.error()));
  if (auto st = store_sign_in(payload, *session, *profile); !st) return std::unexpected(st.error());
  *c.services.session_slot->lock() = *session;
  *c.services.profile_slot->lock() = *profile;
  if (auto st = accounts::submit_hwid(state.http_client, state.api_endpoints, session->access_token); !st) {
    core::log_line(fmt::format("[auth.command] submit_hwid after login failed: {}", st.error().chain()));
  }
  return json::to_compact_text(model::LoginResult{std::move(*session), std::move(*profile)});
}

CommandResult register_account(CommandContext& c) {
  model::RegisterPayload payload;
  if (auto st = decode_into(c, "payload", payload); !st) return std::unexpected(st.error());
  if (auto st = accounts::request_register(c.services.http_client, c.services.api_endpoints, payload); !st) {
    return std::unexpected(st.error());
  }
  return unit_result();
}

CommandResult restore_session(CommandContext& c) {
  auto session = core::read_protected_json_file<model::AuthSession>(accounts::kSessionFile);
  if (!session) return std::unexpected(std::move(session.error()));
  auto profile = core::read_json_file<model::UserProfile>(accounts::kProfileFile);
  if (!profile) return std::unexpected(std::move(profile.error()));
  if (*session) *c.services.session_slot->lock() = **session;
  if (*profile) *c.services.profile_slot->lock() = **profile;
  return json::to_compact(json::Object{{"profile", value_or_null(*profile)}, {"session", value_or_null(*session)}});
}

// Every file is removed even when an earlier removal fails, so that no
// password or token outlives the sign-out; the first failure is reported.
CommandResult logout(CommandContext& c) {
  *c.services.session_slot->lock() = std::nullopt;
  *c.services.profile_slot->lock() = std::nullopt;
  Status first = {};
  for (std::string_view name : {accounts::kSessionFile, accounts::kProfileFile, accounts::kGmlAuthFile}) {
    auto removed = core::remove_config_file(name);
    if (!removed && first) first = std::move(removed);
  }
  if (!first) return std::unexpected(std::move(first.error()));
  return unit_result();
}

}  // namespace tessary::commands
