/*
 * Always fails, with a message built around the name the caller passes.
 */
#include <fmt/format.h>

#include "commands/commands.hpp"

namespace tessary::commands {

CommandResult not_available(std::string_view name) {
  return fail(fmt::format("{} is not available yet in this build of the launcher", name));
}

}  // namespace tessary::commands
