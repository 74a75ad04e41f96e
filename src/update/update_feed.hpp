#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "base/semantic_version.hpp"
#include "net/http_client.hpp"
#include "update/update_context.hpp"

namespace tessary::update {

// The update feed as the launcher itself reads it, from the first endpoint
// that delivered one.
struct UpdateFeed {
  std::string endpoint_url;
  std::uint16_t status = 0;
  // The whole body, as UTF-8 (invalid bytes replaced).
  std::string body;
  std::string version_text;
  base::SemanticVersion version;
  // Empty when the feed gives none.
  std::string artifact_url;
  std::string signature;
};

// An endpoint answered 204: there is nothing to update.
struct FeedNoContent {
  std::uint16_t status = 204;
  std::string endpoint_url;
};

using UpdateFeedOutcome = std::variant<UpdateFeed, FeedNoContent>;

// The most of a feed's body that is read.
inline constexpr std::size_t kMaxFeedBytes = std::size_t{32} << 20;

// Asks the context's expanded endpoints in turn (`timeout` each, no retry)
// until one answers 2xx: its feed, or the error of its document; 204 is no
// content. Endpoints that give no reply or another status are logged and
// passed over; when all were, the last one's failure is the error. A 2xx body
// that broke off on the time-out fails with "Updater feed from {url} timed
// out after {n} s", one past 32 MiB with "Updater feed from {url} is larger
// than 32 MiB". Before anything is sent every endpoint must be an absolute
// URL (else "Invalid updater endpoint `{url}`: {reason}") that keeps the
// transport rule (transport_rule.hpp; else "Updater feed refused an insecure
// endpoint: insecure protocol: {url} is not https"), and nothing is asked.
// `ca_file` replaces the system's trust anchors when given.
Result<UpdateFeedOutcome> fetch_update_feed(const net::HttpClient& client, const UpdateContext& context,
                                            const std::optional<std::filesystem::path>& ca_file = std::nullopt,
                                            std::chrono::seconds timeout = kUpdaterTimeout);

}  // namespace tessary::update
