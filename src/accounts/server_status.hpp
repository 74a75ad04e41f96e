#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/assembly_records.hpp"
#include "model/json_value.hpp"
#include "accounts/server_status_cache.hpp"

// Which game server an assembly's live status is asked for, how the status
// endpoint's reply is read, and how long an answer is kept.
namespace tessary::accounts {

// The port asked for when neither `onlinePort` nor the host text gives one.
inline constexpr std::string_view kDefaultServerPort = "25565";
// A cached status is used while its age in whole seconds is at most this.
inline constexpr std::int64_t kStatusCacheMaxAgeSecs = 2030;

struct StatusTarget {
  std::string host;
  std::string port;

  bool operator==(const StatusTarget&) const = default;
};

// The host and port to ask for, from `onlineHost` and `onlinePort` (both
// trimmed; none without a host): a bracketed host "[addr]" loses its brackets
// and gives the port after "]:" when `onlinePort` is empty; a host with
// exactly one colon is split into host and port when both parts are non-empty,
// the port is a valid port number and `onlinePort` is empty or names the same
// text; any other host is taken whole. A port taken from the host text is
// written in plain decimal; the port defaults to kDefaultServerPort.
std::optional<StatusTarget> status_target(const model::ServerProfile& profile);

// Writes the target into `onlineHost` and `onlinePort` where they are absent
// or differ from it once trimmed.
void write_status_target(model::ServerProfile& profile, const StatusTarget& target);

// The cache key of a target: host, ":", port.
std::string status_cache_key(const StatusTarget& target);

// A count of the status reply: an integer from 0 to 4294967295, or a string
// that, trimmed, is an optional "+" and decimal digits within that range.
// Anything else (a missing value included) gives none.
std::optional<std::uint32_t> json_to_u32(const json::Value* value);

// The status in a reply of the status endpoint: "online" when it is a
// boolean (else false); the counts from "players"."online" / "max" (when
// "players" is an object holding the key), else "playersOnline" /
// "playersMax", else "players_online" / "players_max". The first key present
// decides, whatever its value.
ServerStatus server_status_from_reply(const json::Value& reply);

// Whether a status stored at `stored_at` may still be used at `now`.
bool status_cache_entry_fresh(std::chrono::steady_clock::time_point stored_at,
                              std::chrono::steady_clock::time_point now);

}  // namespace tessary::accounts
