#include "commands/commands.hpp"

namespace tessary::commands {

CommandResult close_window(CommandContext& c) { return not_available(c.name); }

CommandResult minimize_window(CommandContext& c) { return not_available(c.name); }

CommandResult start_window_drag(CommandContext& c) { return not_available(c.name); }

CommandResult open_debug_terminal(CommandContext& c) { return not_available(c.name); }

CommandResult close_debug_terminal(CommandContext& c) { return not_available(c.name); }

}  // namespace tessary::commands
