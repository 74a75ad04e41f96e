#include "commands/commands.hpp"

namespace tessary::commands {

namespace {

// While the game runs the launch owns the presence; without a worker there is
// no presence at all. A message the ended worker cannot take is dropped.
void send_presence(Services& state, presence::DiscordMessage message) {
  if (state.game_running->load(std::memory_order_acquire)) return;
  if (state.discord_sender) state.discord_sender->send(std::move(message));
}

}  // namespace

CommandResult update_discord_activity(CommandContext& c) {
  auto payload = TRY(arg<model::DiscordActivityPayload>(c, "payload"));
  send_presence(c.services, presence::DiscordUpdate{std::move(payload)});
  return unit_result();
}

CommandResult clear_discord_activity(CommandContext& c) {
  send_presence(c.services, presence::DiscordClear{});
  return unit_result();
}

}  // namespace tessary::commands
