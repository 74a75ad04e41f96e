#pragma once

#include <vector>

#include "commands/command.hpp"

namespace tessary::commands {

// The 27 commands of the page, as the dispatcher is given them.
const std::vector<CommandEntry>& command_table();

}  // namespace tessary::commands
