#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/json_value.hpp"
#include "sync/glob_pattern.hpp"
#include "sync/sync_scope.hpp"

// A manifest's directory policy: which paths are planned at all, which are
// seed files, which are managed, which are protected from cleanup, and whether
// the cleanup may delete managed files of the source.
namespace tessary::sync {

// The policy as read from a payload's "directory_policy" (patterns trimmed).
struct DirectoryPolicy {
  std::vector<std::string> whitelist;
  std::vector<std::string> blacklist;
  std::vector<std::string> preserve;
  std::vector<std::string> seed;
  std::vector<std::string> managed;
  std::optional<std::string> root;
  bool cleanup = false;
};

// The same with each list expanded (expand_policy_patterns) and compiled; a
// set is absent exactly when its list is empty. Never changed once built.
struct CompiledPolicy {
  std::vector<std::string> whitelist;
  std::vector<std::string> blacklist;
  std::vector<std::string> preserve;
  std::vector<std::string> seed;
  std::vector<std::string> managed;
  std::optional<GlobSet> whitelist_set;
  std::optional<GlobSet> blacklist_set;
  std::optional<GlobSet> preserve_set;
  std::optional<GlobSet> seed_set;
  std::optional<GlobSet> managed_set;
  bool cleanup = false;
};

// One applied source of files: "base-assembly", "base-game" or "optional-mods".
struct PolicySource {
  std::string name;
  CompiledPolicy policy;
  std::optional<std::string> root;
  SyncScope scope = SyncScope::Assembly;
};

inline constexpr std::string_view kBaseAssemblySource = "base-assembly";
inline constexpr std::string_view kBaseGameSource = "base-game";
inline constexpr std::string_view kOptionalModsSource = "optional-mods";

// Reads the payload's "directory_policy" (an empty one when it is missing or
// no object). For a key with aliases the first one present is read, whatever
// its value; `managed` is `default_managed` when it comes out empty, and
// `cleanup` is `default_cleanup` unless "cleanup" holds a boolean. The root is
// the policy's "root" (else "scope") when that is non-blank text, else the
// payload's own non-blank "scope". Never fails.
DirectoryPolicy parse_directory_policy(const json::Value& payload, bool default_cleanup,
                                       const std::vector<std::string>& default_managed);

// Normalizes each pattern (normalize_relative_path), drops the empty ones and
// adds "{}/**" after each one without any of "*?[{", keeping the first of
// equal texts: ["/mods/", "mods\\", "mods/*.jar"] gives [mods, mods/**, mods/*.jar].
std::vector<std::string> expand_policy_patterns(const std::vector<std::string>& patterns);

// The set of the expanded patterns; none when the expansion is empty. Fails
// with "invalid glob pattern: {}" (the expanded pattern) and the matcher's
// reason as its cause.
Result<std::optional<GlobSet>> build_pattern_set(const std::vector<std::string>& patterns);

// The set of already expanded patterns; none when the list is empty.
Result<std::optional<GlobSet>> build_expanded_pattern_set(const std::vector<std::string>& expanded);

bool matches(const GlobSet& set, std::string_view path);

// Expands and compiles the five lists, in the order whitelist, blacklist,
// preserve, seed, managed; the first error is returned.
Result<CompiledPolicy> compile_directory_policy(const DirectoryPolicy& policy);

// The built-in source of the optional mods: managed ["mods"] (so mods and
// mods/**), root "mods", cleanup on, scope game.
Result<PolicySource> optional_mods_policy();

}  // namespace tessary::sync
