#include "commands/commands.hpp"

namespace tessary::commands {

CommandResult fetch_news(CommandContext& c) { return not_available(c.name); }

CommandResult fetch_assemblies(CommandContext& c) { return not_available(c.name); }

}  // namespace tessary::commands
