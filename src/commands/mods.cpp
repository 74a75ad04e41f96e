#include "commands/commands.hpp"
#include "model/assembly_records.hpp"

namespace tessary::commands {

CommandResult get_optional_mods(CommandContext& c) {
  TRY(model::decode_server_profile_arg(c.name, c.args));
  return not_available(c.name);
}

CommandResult save_optional_mods(CommandContext& c) {
  TRY(model::decode_server_profile_arg(c.name, c.args));
  TRY(arg<std::vector<std::string>>(c, "selected"));
  return not_available(c.name);
}

}  // namespace tessary::commands
