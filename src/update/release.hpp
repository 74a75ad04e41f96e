#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/semantic_version.hpp"
#include "core/target_platform.hpp"

namespace tessary::update {

// The key the updater service names its releases by: "{target}-{arch}" of the
// platform, "linux-x86_64" or "windows-x86_64".
std::string release_target(const core::LaunchPlatform& platform = core::kThisPlatform);

// A release that the updater service found newer than the running version.
struct Release {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  // Seconds since 1970-01-01T00:00:00Z.
  std::optional<std::int64_t> date_unix;
  std::string target;
  std::string download_url;
  std::string signature;
  // The document's "mandatory", true only for JSON true.
  bool mandatory = false;
  // `version` parsed.
  base::SemanticVersion parsed_version;
};

// Reads a release document as the updater service does: "version" (a semantic
// version, an optional leading "v"), "notes", "pub_date" (RFC 3339), "url",
// "signature"; the last two required. Errors name the release JSON.
Result<Release> read_release(std::string_view body, std::string_view current_version);

// An RFC 3339 date-time ("2024-05-01T12:00:00.5+02:00") as whole seconds since
// the epoch in UTC, the offset applied and any fraction dropped.
std::optional<std::int64_t> parse_rfc3339_unix(std::string_view text);

}  // namespace tessary::update
