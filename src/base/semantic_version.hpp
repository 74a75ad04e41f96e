#pragma once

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

}  // namespace tessary::base
