#include "discord_presence.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "fatal.hpp"
#include "logging.hpp"
#include "text_trim.hpp"

namespace tessary {

namespace {

// The worker's loop. It takes the messages in the order sent until the
// channel breaks; the presence client itself is not part of this build yet,
// so each message is only logged.
void discord_worker(DiscordConfig, Channel<DiscordMessage>::Receiver receiver) {
  while (auto message = receiver.receive()) {
    if (std::holds_alternative<DiscordUpdate>(*message)) {
      log_line("[discord] activity update received; the presence client is not built yet");
    } else {
      log_line("[discord] activity clear received; the presence client is not built yet");
    }
  }
}

}  // namespace

std::optional<DiscordSender> start_discord_worker(DiscordConfig config) {
  if (!config.client_id || trim_unicode(*config.client_id).empty()) {
    log_line("[discord] rich presence disabled: DISCORD_CLIENT_ID is empty");
    return std::nullopt;
  }
  auto [sender, receiver] = Channel<DiscordMessage>::open();
  try {
    std::thread(discord_worker, std::move(config), std::move(receiver)).detach();
  } catch (const std::system_error& e) {
    fatal_exit(fmt::format("failed to spawn thread: {}", e.what()));
  }
  return std::move(sender);
}

}  // namespace tessary
