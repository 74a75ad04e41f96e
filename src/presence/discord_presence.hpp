#pragma once

#include <optional>
#include <variant>

#include "core/config.hpp"
#include "base/message_channel.hpp"
#include "model/launch_records.hpp"

namespace tessary::presence {

// A message to the presence worker: set the activity, or clear it.
struct DiscordUpdate {
  model::DiscordActivityPayload payload;
};
struct DiscordClear {};
using DiscordMessage = std::variant<DiscordUpdate, DiscordClear>;

using DiscordSender = base::Channel<DiscordMessage>::Sender;

// Starts the presence worker on its own detached thread when a client id is
// configured and returns the sending end of its channel; without a client id
// it logs that presence is disabled and returns none. A thread that cannot be
// started ends the process (exit code 101).
std::optional<presence::DiscordSender> start_discord_worker(core::DiscordConfig config);

}  // namespace tessary::presence
