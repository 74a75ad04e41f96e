#include "presence/discord_presence.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "base/text_trim.hpp"
#include "core/fatal.hpp"
#include "core/logging.hpp"

namespace tessary::presence {

namespace {

// The worker's loop. It takes the messages in the order sent until the
// channel breaks; the presence client itself is not part of this build yet,
// so each message is only logged.
void discord_worker(core::DiscordConfig, base::Channel<DiscordMessage>::Receiver receiver) {
  while (auto message = receiver.receive()) {
    if (std::holds_alternative<DiscordUpdate>(*message)) {
      core::log_line("[discord] activity update received; the presence client is not built yet");
    } else {
      core::log_line("[discord] activity clear received; the presence client is not built yet");
    }
  }
}

}  // namespace

std::optional<presence::DiscordSender> start_discord_worker(core::DiscordConfig config) {
  if (!config.client_id || base::trim_unicode(*config.client_id).empty()) {
    core::log_line("[discord] rich presence disabled: DISCORD_CLIENT_ID is empty");
    return std::nullopt;
  }
  auto [sender, receiver] = base::Channel<DiscordMessage>::open();
  try {
    std::thread(discord_worker, std::move(config), std::move(receiver)).detach();
  } catch (const std::system_error& e) {
    core::fatal_exit(fmt::format("failed to spawn thread: {}", e.what()));
  }
  return std::move(sender);
}

}  // namespace tessary::presence
