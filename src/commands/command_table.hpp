#pragma once

#include <vector>

#include "commands/command.hpp"

namespace tessary::commands {

// The commands of the page, as the dispatcher is given them (the page's api
// module names the same, which a test checks).
const std::vector<CommandEntry>& command_table();

}  // namespace tessary::commands
