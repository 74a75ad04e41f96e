#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "model/assembly_records.hpp"
#include "model/json_value.hpp"
#include "accounts/server_status_cache.hpp"
#include "net/http_client.hpp"

namespace tessary::accounts {

// The assemblies of a manifest reply: the reply itself when it is an array,
// else its member "items", else its member "data", when that is an array;
// else none. "invalid assemblies payload" when an element is not a
// ServerProfile.
Result<std::vector<model::ServerProfile>> assemblies_from_reply(const json::Value& reply);

// The most server-status queries that run at the same time.
inline constexpr std::size_t kMaxStatusQueriesAtOnce = 16;

// Sets the live status of each profile: a profile without a status target
// gets none (online and both counts null); every other one gets its target
// written back and the status of that host and port, from the cache while
// fresh, else asked from `status_url` and stored (a failed query as the
// offline status, reported nowhere). Each host and port is asked once, at
// most kMaxStatusQueriesAtOnce at a time, all within
// WebApiLimits::status_queries: a server not answered by then shows the
// offline status too (nothing is stored for one not asked). The cache is
// locked only for one lookup or one store, never across a request; every
// query has ended when this returns.
void fill_server_statuses(std::vector<model::ServerProfile>& profiles, const net::HttpClient& client,
                          const std::string& status_url, base::Guarded<ServerStatusCache>& cache);

}  // namespace tessary::accounts
