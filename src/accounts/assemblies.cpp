#include "accounts/assemblies.hpp"

#include "model/record_io.hpp"
#include "platform/clock.hpp"
#include "accounts/api.hpp"
#include "accounts/server_status.hpp"

namespace tessary::accounts {

namespace {

const json::Array* assembly_list(const json::Value& reply) {
  if (const json::Array* items = reply.array_if()) return items;
  for (std::string_view key : {"items", "data"}) {
    if (const json::Value* member = reply.get(key); member != nullptr && member->is_array()) return member->array_if();
  }
  return nullptr;
}

std::optional<ServerStatus> cached_status(base::Guarded<ServerStatusCache>& cache, const std::string& key) {
  auto entries = cache.lock();
  auto it = entries->find(key);
  if (it == entries->end() || !status_cache_entry_fresh(it->second.fetched_at, platform::clock()->monotonic_now())) {
    return std::nullopt;
  }
  return it->second.status;
}

ServerStatus query_and_store(base::Guarded<ServerStatusCache>& cache, const std::string& key, const net::HttpClient& client,
                             const std::string& status_url, const StatusTarget& target) {
  const ServerStatus status = fetch_server_status(client, status_url, target.host, target.port).value_or(ServerStatus{});
  auto entries = cache.lock();
  (*entries)[key] = ServerStatusCacheEntry{status, platform::clock()->monotonic_now()};
  return status;
}

}  // namespace

Result<std::vector<model::ServerProfile>> assemblies_from_reply(const json::Value& reply) {
  std::vector<model::ServerProfile> profiles;
  const json::Array* items = assembly_list(reply);
  if (items == nullptr) return profiles;
  profiles.reserve(items->size());
  for (const json::Value& item : *items) {
    profiles.push_back(TRY(with_context(model::read_value_as<model::ServerProfile>(item), "invalid assemblies payload")));
  }
  return profiles;
}

void fill_server_statuses(std::vector<model::ServerProfile>& profiles, const net::HttpClient& client,
                          const std::string& status_url, base::Guarded<ServerStatusCache>& cache) {
  for (model::ServerProfile& profile : profiles) {
    const auto target = status_target(profile);
    if (!target) {
      profile.online.reset();
      profile.players_online.reset();
      profile.players_max.reset();
      continue;
    }
    write_status_target(profile, *target);
    const std::string key = status_cache_key(*target);
    const auto cached = cached_status(cache, key);
    const ServerStatus status = cached ? *cached : query_and_store(cache, key, client, status_url, *target);
    profile.online = status.online;
    profile.players_online = status.players_online;
    profile.players_max = status.players_max;
  }
}

}  // namespace tessary::accounts
