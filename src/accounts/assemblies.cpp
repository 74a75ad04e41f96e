#include "accounts/assemblies.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// One server whose status is asked, and the profiles that show it.
struct StatusQuery {
  StatusTarget target;
  std::string key;
  std::vector<std::size_t> profiles;
  // None when the deadline passed before it was asked.
  std::optional<ServerStatus> status;
};

// The least time left in which a status query is started.
constexpr std::chrono::milliseconds kLeastStatusQueryTime{50};

// Asks each query's server, at most kMaxStatusQueriesAtOnce at a time, and
// stores every answer (a failed query as the offline status). No query is
// started once less than kLeastStatusQueryTime is left before `deadline`,
// and none runs past it; every worker has ended when this returns.
void run_status_queries(std::vector<StatusQuery>& queries, const net::HttpClient& client,
                        const std::string& status_url, base::Guarded<ServerStatusCache>& cache,
                        std::chrono::steady_clock::time_point deadline) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < queries.size(); i = next++) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The queries before end a few milliseconds before the deadline (their
      // time-outs are counted from a little later, and curl's timer is
      // coarse): one started in what is left could not reach its server and
      // yet would be cached as offline. It is asked next time instead.
      if (left < kLeastStatusQueryTime) return;
      StatusQuery& query = queries[i];
      query.status = fetch_server_status(client, status_url, query.target.host, query.target.port, left)
                         .value_or(ServerStatus{});
      auto entries = cache.lock();
      (*entries)[query.key] = ServerStatusCacheEntry{*query.status, platform::clock()->monotonic_now()};
    }
  };
  std::vector<std::thread> workers;
  const std::size_t wanted = std::min(queries.size(), kMaxStatusQueriesAtOnce);
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      // The system gave no more threads: the ones started share the work.
      break;
    }
  }
  if (workers.empty()) work();
  for (std::thread& worker : workers) worker.join();
}

void set_status(model::ServerProfile& profile, const ServerStatus& status) {
  profile.online = status.online;
  profile.players_online = status.players_online;
  profile.players_max = status.players_max;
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
  const auto deadline = std::chrono::steady_clock::now() + web_api_limits()->status_queries;
  std::vector<StatusQuery> queries;
  std::unordered_map<std::string, std::size_t> query_of_key;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    model::ServerProfile& profile = profiles[i];
    const auto target = status_target(profile);
    if (!target) {
      profile.online.reset();
      profile.players_online.reset();
      profile.players_max.reset();
      continue;
    }
    write_status_target(profile, *target);
    std::string key = status_cache_key(*target);
    if (const auto cached = cached_status(cache, key)) {
      set_status(profile, *cached);
      continue;
    }
    auto [at, added] = query_of_key.try_emplace(key, queries.size());
    if (added) queries.push_back(StatusQuery{*target, std::move(key), {}, std::nullopt});
    queries[at->second].profiles.push_back(i);
  }
  if (queries.empty()) return;
  run_status_queries(queries, client, status_url, cache, deadline);
  for (const StatusQuery& query : queries) {
    for (std::size_t i : query.profiles) set_status(profiles[i], query.status.value_or(ServerStatus{}));
  }
}

}  // namespace tessary::accounts
