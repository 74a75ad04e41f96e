/*
 * Works out which host and port to query from a profile's loosely written text fields, and turns
 * the JSON answer into a ServerStatus. Numbers in text go through parse_unsigned, which gives
 * nullopt for bad input instead of throwing. The target from status_target is what
 * write_status_target and status_cache_key take. No state is kept between calls; only the profile
 * handed to write_status_target is changed.
 */
#include "accounts/server_status.hpp"

#include <fmt/core.h>

#include <limits>

#include "base/text_trim.hpp"

namespace tessary::accounts {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An optional "+" and one or more decimal digits whose value is at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit so that the sum cannot wrap: both callers pass a `max` of at most
    // 4294967295, and ten times that plus 9 still fits in 64 bits.
    if (value > max) return std::nullopt;
  }
  return value;
}

// A port number in plain decimal, from a trimmed text.
std::optional<std::string> port_number(std::string_view text) {
  auto port = parse_unsigned(base::trim_unicode(text), 65535);
  if (!port) return std::nullopt;
  return std::to_string(*port);
}

// The first of the nested and the two flat keys that is present.
const json::Value* count_member(const json::Value& reply, std::string_view nested, std::string_view camel,
                                std::string_view snake) {
  if (const json::Value* players = reply.get("players"); players != nullptr && players->is_object()) {
    // A key found here ends the search even when its value is unusable: with "players" holding
    // "online": "many" and a flat "playersOnline" of 5, the count is none, not 5.
    if (const json::Value* member = players->get(nested)) return member;
  }
  if (const json::Value* member = reply.get(camel)) return member;
  return reply.get(snake);
}

}  // namespace

std::optional<StatusTarget> status_target(const model::ServerProfile& profile) {
  if (!profile.online_host) return std::nullopt;
  std::string_view host = base::trim_unicode(*profile.online_host);
  if (host.empty()) return std::nullopt;
  std::string port(profile.online_port ? base::trim_unicode(*profile.online_port) : std::string_view{});

  if (host.starts_with('[')) {
    const std::size_t close = host.rfind(']');
    if (close != std::string_view::npos) {
      const std::string_view after = host.substr(close + 1);
      // "[::1]:25570" without an `onlinePort` gives host "::1" and port "25570"; an unusable port
      // text leaves the port empty, so the default below applies.
      if (port.empty() && after.starts_with(':')) port = port_number(after.substr(1)).value_or("");
      host = host.substr(1, close - 1);
    }
  } else if (const std::size_t colon = host.find(':');
             colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
    const std::string_view host_part = base::trim_unicode(host.substr(0, colon));
    const std::string_view port_part = base::trim_unicode(host.substr(colon + 1));
    const auto parsed = port_number(port_part);
    // "play.example:025570" alone gives "play.example" and "25570". The comparison uses the text
    // before parsing, so an `onlinePort` of "25570" does not match "025570" and the host stays
    // whole.
    if (!host_part.empty() && !port_part.empty() && parsed && (port.empty() || port == port_part)) {
      host = host_part;
      port = *parsed;
    }
  }
  if (port.empty()) port = kDefaultServerPort;
  // The target owns copies of both texts, because the views point into the profile's fields, which
  // write_status_target may overwrite.
  return StatusTarget{std::string(host), std::move(port)};
}

void write_status_target(model::ServerProfile& profile, const StatusTarget& target) {
  if (!profile.online_host || base::trim_unicode(*profile.online_host) != target.host) profile.online_host = target.host;
  if (!profile.online_port || base::trim_unicode(*profile.online_port) != target.port) profile.online_port = target.port;
}

std::string status_cache_key(const StatusTarget& target) { return fmt::format("{}:{}", target.host, target.port); }

std::optional<std::uint32_t> json_to_u32(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (const std::uint64_t* u = value->uint_if()) {
    if (*u <= kMax) return static_cast<std::uint32_t>(*u);
    return std::nullopt;
  }
  if (const auto text = value->string_if()) {
    auto parsed = parse_unsigned(base::trim_unicode(*text), kMax);
    if (parsed) return static_cast<std::uint32_t>(*parsed);
  }
  return std::nullopt;
}

ServerStatus server_status_from_reply(const json::Value& reply) {
  ServerStatus status;
  const json::Value* online = reply.get("online");
  status.online = online != nullptr && online->bool_if() != nullptr && *online->bool_if();
  status.players_online = json_to_u32(count_member(reply, "online", "playersOnline", "players_online"));
  status.players_max = json_to_u32(count_member(reply, "max", "playersMax", "players_max"));
  return status;
}

bool status_cache_entry_fresh(std::chrono::steady_clock::time_point stored_at,
                              std::chrono::steady_clock::time_point now) {
  // The cast drops the fraction, so an entry 2030.9 seconds old counts as 2030 and is still fresh.
  return std::chrono::duration_cast<std::chrono::seconds>(now - stored_at).count() <= kStatusCacheMaxAgeSecs;
}

}  // namespace tessary::accounts
