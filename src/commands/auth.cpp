#include "commands/commands.hpp"
#include "model/account_records.hpp"

namespace tessary::commands {

CommandResult login(CommandContext& c) {
  model::AuthPayload payload;
  if (auto st = decode_into(c, "payload", payload); !st) return std::unexpected(st.error());
  return not_available(c.name);
}

CommandResult register_account(CommandContext& c) {
  model::RegisterPayload payload;
  if (auto st = decode_into(c, "payload", payload); !st) return std::unexpected(st.error());
  return not_available(c.name);
}

CommandResult restore_session(CommandContext& c) { return not_available(c.name); }

CommandResult logout(CommandContext& c) { return not_available(c.name); }

}  // namespace tessary::commands
