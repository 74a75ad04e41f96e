#include "commands/commands.hpp"

namespace tessary::commands {

CommandResult check_launcher_update(CommandContext& c) { return not_available(c.name); }

CommandResult download_and_install_launcher_update(CommandContext& c) { return not_available(c.name); }

}  // namespace tessary::commands
