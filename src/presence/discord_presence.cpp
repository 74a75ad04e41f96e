/*
 * Keeps a Discord status current from a background thread. start_discord_worker opens a channel,
 * hands the receiver to a detached thread and returns the sender, through which callers queue
 * updates. The thread connects once, shows the configured activity, and merges each update's
 * payload over the configuration before sending it. Failures on the thread are logged and not
 * reported to the sender. The loop ends when the channel yields nothing more, so the lifetime of
 * the senders decides when the worker says goodbye.
 */
#include "presence/discord_presence.hpp"

#include <fmt/core.h>

#include <memory>

#include "base/running_threads.hpp"
#include "base/text_trim.hpp"
#include "core/builtin_defaults.hpp"
#include "core/fatal.hpp"
#include "core/logging.hpp"
#include "platform/environment.hpp"

namespace tessary::presence {

namespace {

using Receiver = base::Channel<DiscordMessage>::Receiver;

base::RunningThreads& workers() {
  // Never destroyed: its detached threads may still end (and count
  // themselves out) while the process exits.
  static auto* const threads = new base::RunningThreads();
  return *threads;
}

// Tests presence, not content, so an empty payload text still overrides the default. The result
// refers to one of the arguments, which must outlive it.
const std::optional<std::string>& chosen(const std::optional<std::string>& payload,
                                         const std::optional<std::string>& configured) {
  return payload ? payload : configured;
}

void discord_worker(core::DiscordConfig config, std::vector<std::filesystem::path> candidates, Receiver receiver) {
  if (!config.client_id) return;
  auto client = DiscordIpcClient::create(*config.client_id);
  if (!client) {
    core::log_line_owned(fmt::format("[discord] failed to create client: {}", client.error().message()));
    return;
  }
  // A failed connection ends the thread with no second attempt, and the receiver is destroyed on
  // return.
  if (auto st = client->connect(candidates); !st) {
    core::log_line_owned(fmt::format("[discord] failed to connect: {}", st.error().message()));
    return;
  }
  core::log_line("[discord] rich presence connected");
  // The empty payload leaves every text to the configuration. A failure here is only logged, and
  // the loop below still runs.
  if (auto st = apply_discord_activity(*client, config, {}); !st) {
    core::log_line_owned(fmt::format("[discord] failed to set initial activity: {}", st.error().message()));
  }
  while (auto message = receiver.receive()) {
    if (auto* update = std::get_if<DiscordUpdate>(&*message)) {
      // config is not changed by an update, so each one merges with the same defaults and inherits
      // nothing from the update before it.
      if (auto st = apply_discord_activity(*client, config, update->payload); !st) {
        core::log_line_owned(fmt::format("[discord] failed to update activity: {}", st.error().message()));
      }
    } else if (auto st = client->clear_activity(); !st) {
      core::log_line_owned(fmt::format("[discord] failed to clear activity: {}", st.error().message()));
    }
  }
  client->close();
}

}  // namespace

bool wait_for_discord_workers(std::chrono::milliseconds limit) { return workers().wait_until_none_for(limit); }

json::Value merged_activity(const core::DiscordConfig& config, const model::DiscordActivityPayload& payload) {
  json::Object activity;
  if (const auto& details = chosen(payload.details, config.details)) activity.insert_or_assign("details", *details);
  if (const auto& state = chosen(payload.state, config.state)) activity.insert_or_assign("state", *state);
  if (payload.start_timestamp) {
    activity.insert_or_assign("timestamps", json::Object{{"start", *payload.start_timestamp}});
  }
  json::Object assets;
  // The pairs hold references into payload and config, which outlive the array. With only a large
  // image key configured and no image fields in the payload, assets ends up holding just
  // large_image.
  const std::pair<const char*, const std::optional<std::string>&> images[] = {
      {"large_image", chosen(payload.large_image_key, config.large_image_key)},
      {"large_text", chosen(payload.large_image_text, config.large_image_text)},
      {"small_image", chosen(payload.small_image_key, config.small_image_key)},
      {"small_text", chosen(payload.small_image_text, config.small_image_text)},
  };
  for (const auto& [key, value] : images) {
    if (value) assets.insert_or_assign(key, *value);
  }
  if (!assets.empty()) activity.insert_or_assign("assets", std::move(assets));
  return activity;
}

Status apply_discord_activity(DiscordIpcClient& client, const core::DiscordConfig& config,
                              const model::DiscordActivityPayload& payload) {
  return client.set_activity(merged_activity(config, payload));
}

model::DiscordActivityPayload playing_presence_payload(std::string_view player, std::string_view assembly,
                                                       std::int64_t start) {
  model::DiscordActivityPayload payload;
  payload.details = fmt::format("Играет за {}", player);
  payload.state = fmt::format("На сборке {}", assembly);
  payload.start_timestamp = start;
  // The image keys stay unset, so the pictures come from the configuration while their captions
  // are replaced here.
  payload.large_image_text = "Minecraft";
  payload.small_image_text = std::string(player);
  return payload;
}

// No start time is set, so the merged activity has no timestamps and the game's elapsed time is
// not carried over. The image fields fall back to the configuration.
model::DiscordActivityPayload after_game_presence_payload() {
  model::DiscordActivityPayload payload;
  payload.details = fmt::format("В лаунчере {}", core::builtin::kPresenceSiteName);
  payload.state = "Выбирает сборку";
  return payload;
}

void set_playing_presence(const DiscordSender& sender, std::string_view player, std::string_view assembly,
                          std::int64_t start) {
  sender.send(DiscordUpdate{playing_presence_payload(player, assembly, start)});
}

void set_after_game_presence(const DiscordSender& sender) { sender.send(DiscordUpdate{after_game_presence_payload()}); }

std::optional<DiscordSender> start_discord_worker(core::DiscordConfig config) {
  return start_discord_worker(std::move(config), discord_socket_candidates(platform::get_env));
}

std::optional<DiscordSender> start_discord_worker(core::DiscordConfig config,
                                                  std::vector<std::filesystem::path> candidates) {
  // Whitespace alone counts as empty, the same test that DiscordIpcClient::create makes, so no
  // thread is started for an id it would refuse.
  if (!config.client_id || base::trim_unicode(*config.client_id).empty()) {
    core::log_line("[discord] rich presence disabled: DISCORD_CLIENT_ID is empty");
    return std::nullopt;
  }
  auto [sender, receiver] = base::Channel<DiscordMessage>::open();
  // The shared holder keeps the closure copyable even if a receiver can only be moved. The worker
  // takes the receiver out into its own parameter, so it is released when the worker returns,
  // however long the closure lives.
  auto owned = std::make_shared<Receiver>(std::move(receiver));
  if (auto refused =
          workers().start_detached([config = std::move(config), candidates = std::move(candidates), owned]() mutable {
            discord_worker(std::move(config), std::move(candidates), std::move(*owned));
          })) {
    core::fatal_exit(fmt::format("failed to spawn thread: {}", *refused));
  }
  // Returned without waiting for the connection, so having a sender does not mean that Discord was
  // reached. A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(sender);
}

}  // namespace tessary::presence
