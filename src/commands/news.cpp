/*
 * Both commands return what the account service fetches as compact JSON text; a failed fetch fails
 * the command.
 */
#include "commands/commands.hpp"
#include "model/assembly_records.hpp"

namespace tessary::commands {

CommandResult fetch_news(CommandContext& c) { return json::to_compact_text(TRY(c.services.accounts.news())); }

CommandResult fetch_assemblies(CommandContext& c) {
  return json::to_compact_text(TRY(c.services.accounts.assemblies()));
}

}  // namespace tessary::commands
