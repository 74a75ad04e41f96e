#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tessary::base {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-" and
// optional build metadata after "+", each a list of dot-separated identifiers.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Fails with "invalid semantic version `{}`: {}" and the reason.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The version order: major, minor and patch numerically; then the pre-release
// by SemVer precedence (none ranks above any); then the build metadata: none
// ranks lowest, identifiers compared in turn, digits-only below any other,
// two numeric ones by value (at equal value more leading zeros ranks higher),
// others bytewise, and the shorter list lower. Equal only for equal versions.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);
inline bool is_newer(const SemanticVersion& candidate, const SemanticVersion& current) {
  return compare_versions(candidate, current) == std::strong_ordering::greater;
}

// "1.2.3", then "-" and the pre-release, then "+" and the build metadata.
std::string to_string(const SemanticVersion& version);

}  // namespace tessary::base
