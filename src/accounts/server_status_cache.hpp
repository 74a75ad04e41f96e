#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tessary::accounts {

// A game server's live status as the web API reported it.
struct ServerStatus {
  bool online = false;
  std::optional<std::uint32_t> players_online;
  std::optional<std::uint32_t> players_max;

  bool operator==(const ServerStatus&) const = default;
};

struct ServerStatusCacheEntry {
  ServerStatus status;
  std::chrono::steady_clock::time_point fetched_at;
};

// The last status per queried server, keyed by host and port joined with a colon.
using ServerStatusCache = std::map<std::string, ServerStatusCacheEntry>;

}  // namespace tessary::accounts
