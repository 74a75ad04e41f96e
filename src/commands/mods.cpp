#include "commands/commands.hpp"
#include "model/assembly_records.hpp"

namespace tessary::commands {

CommandResult get_optional_mods(CommandContext& c) {
  auto profile = model::decode_server_profile_arg(c.name, c.args);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return not_available(c.name);
}

CommandResult save_optional_mods(CommandContext& c) {
  auto profile = model::decode_server_profile_arg(c.name, c.args);
  if (!profile) return std::unexpected(std::move(profile.error()));
  std::vector<std::string> selected;
  if (auto st = decode_into(c, "selected", selected); !st) return std::unexpected(st.error());
  return not_available(c.name);
}

}  // namespace tessary::commands
