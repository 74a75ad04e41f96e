/*
 * Answers the account commands: a body decodes its payload if it takes one, calls the accounts
 * service and returns JSON text. TRY leaves the body with the error at the first failure, so a
 * payload that does not decode never reaches the service.
 */
#include "commands/commands.hpp"
#include "model/account_records.hpp"

namespace tessary::commands {

namespace {

template <class T>
json::Value value_or_null(const std::optional<T>& record) {
  return record ? json::to_value(*record) : json::Value();
}

}  // namespace

CommandResult login(CommandContext& c) {
  const auto payload = TRY(arg<model::AuthPayload>(c, "payload"));
  return json::to_compact_text(TRY(c.services.accounts.sign_in(payload)));
}

CommandResult register_account(CommandContext& c) {
  const auto payload = TRY(arg<model::RegisterPayload>(c, "payload"));
  TRY(c.services.accounts.register_account(payload));
  return unit_result();
}

CommandResult restore_session(CommandContext& c) {
  const accounts::StoredSignIn stored = TRY(c.services.accounts.restore());
  // Both keys are written even when nothing is stored; an absent record becomes an empty JSON
  // value.
  return json::to_compact(
      json::Object{{"profile", value_or_null(stored.profile)}, {"session", value_or_null(stored.session)}});
}

CommandResult logout(CommandContext& c) {
  TRY(c.services.accounts.sign_out());
  return unit_result();
}

}  // namespace tessary::commands
