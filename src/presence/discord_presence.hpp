#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "base/message_channel.hpp"
#include "core/config.hpp"
#include "model/json_value.hpp"
#include "model/launch_records.hpp"
#include "presence/discord_ipc.hpp"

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
// started ends the process (exit code 101). The worker connects once (to the
// sockets of discord_socket_candidates, or of `candidates` when given), sets
// the configured activity, then serves the messages in the order sent.
std::optional<DiscordSender> start_discord_worker(core::DiscordConfig config);
std::optional<DiscordSender> start_discord_worker(core::DiscordConfig config,
                                                  std::vector<std::filesystem::path> candidates);

// Blocks until every presence worker has ended, for at most `limit`: once the
// last sender is gone, a worker serves what is left, says goodbye and ends
// (the headless driver lets its messages reach Discord before it exits). False
// when one still runs then (a Discord client slow to answer).
bool wait_for_discord_workers(std::chrono::milliseconds limit);

// The activity Discord is given for a payload: each text field the payload's
// value (an empty text included), else the configured default; "timestamps"
// only with the payload's start time; "assets" only when one of the four
// image values is present, holding those that are.
json::Value merged_activity(const core::DiscordConfig& config, const model::DiscordActivityPayload& payload);

// Sets the merged activity on the connected client.
Status apply_discord_activity(DiscordIpcClient& client, const core::DiscordConfig& config,
                              const model::DiscordActivityPayload& payload);

// The presence while a game runs, and once it has ended.
model::DiscordActivityPayload playing_presence_payload(std::string_view player, std::string_view assembly,
                                                       std::int64_t start);
model::DiscordActivityPayload after_game_presence_payload();

// Send those as updates; a worker that ended drops them.
void set_playing_presence(const DiscordSender& sender, std::string_view player, std::string_view assembly,
                          std::int64_t start);
void set_after_game_presence(const DiscordSender& sender);

}  // namespace tessary::presence
