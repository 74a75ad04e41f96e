/*
 * Turns the directory policy of a manifest payload into compiled glob sets. Reading only takes
 * texts out of the JSON and fills in defaults; expanding normalizes the patterns and widens plain
 * names to folder contents; compiling builds one set per list, and is the step where a malformed
 * glob becomes an error. The built-in policy of the optional mods goes through the same compile
 * step as one read from a manifest.
 */
#include "sync/directory_policy.hpp"

#include <fmt/core.h>

#include "model/json_members.hpp"
#include "sync/manifest.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

DirectoryPolicy parse_directory_policy(const json::Value& payload, bool default_cleanup,
                                       const std::vector<std::string>& default_managed) {
  // A missing policy, or one that is no object, is read as an empty object, so the lookups below
  // find nothing and the defaults apply without a separate branch.
  static const json::Value kEmptyObject{json::Object{}};
  const json::Value* found = payload.get("directory_policy");
  const json::Value& policy = found != nullptr && found->is_object() ? *found : kEmptyObject;

  DirectoryPolicy out;
  out.root = json::trimmed_text(json::first_present(policy, {"root", "scope"}));
  if (!out.root) out.root = json::trimmed_text(payload.get("scope"));
  out.whitelist = json_string_list(json::first_present(policy, {"whitelist", "whiteList"}));
  out.blacklist = json_string_list(json::first_present(policy, {"blacklist", "blackList"}));
  out.preserve = json_string_list(policy.get("preserve"));
  out.seed = json_string_list(json::first_present(policy, {"seed", "install_once", "installOnce"}));
  // These keys add to the seed list rather than stand in for it: "seed": ["a"] with "seedPaths":
  // ["b"] gives [a, b], while of "seed" and "install_once" only the first one present counts.
  const std::vector<std::string> seed_paths =
      json_string_list(json::first_present(policy, {"seedPaths", "installOncePaths"}));
  out.seed.insert(out.seed.end(), seed_paths.begin(), seed_paths.end());
  out.managed = json_string_list(json::first_present(policy, {"managed", "managedPaths"}));
  if (out.managed.empty()) out.managed = default_managed;
  const json::Value* cleanup = policy.get("cleanup");
  out.cleanup = cleanup != nullptr && cleanup->bool_if() != nullptr ? *cleanup->bool_if() : default_cleanup;
  return out;
}

std::vector<std::string> expand_policy_patterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const std::string& pattern : patterns) {
    std::string normalized = normalize_relative_path(pattern);
    if (normalized.empty()) continue;
    std::vector<std::string> candidates{normalized};
    if (normalized.find_first_of("*?[{") == std::string::npos) candidates.push_back(fmt::format("{}/**", normalized));
    extend_unique_strings(out, candidates);
  }
  return out;
}

Result<std::optional<GlobSet>> build_expanded_pattern_set(const std::vector<std::string>& expanded) {
  if (expanded.empty()) return std::optional<GlobSet>();
  std::vector<GlobPattern> compiled;
  compiled.reserve(expanded.size());
  for (const std::string& pattern : expanded) {
    auto glob = GlobPattern::compile(pattern);
    // One bad pattern fails the whole set: a set that silently lacked a pattern could, for a
    // preserve list, leave files open to deletion.
    if (!glob) return fail(fmt::format("invalid glob pattern: {}", pattern), std::move(glob.error()));
    compiled.push_back(std::move(*glob));
  }
  return std::optional<GlobSet>(GlobSet(std::move(compiled)));
}

Result<std::optional<GlobSet>> build_pattern_set(const std::vector<std::string>& patterns) {
  return build_expanded_pattern_set(expand_policy_patterns(patterns));
}

bool matches(const GlobSet& set, std::string_view path) { return set.matches(path); }

Result<CompiledPolicy> compile_directory_policy(const DirectoryPolicy& policy) {
  CompiledPolicy out;
  out.whitelist = expand_policy_patterns(policy.whitelist);
  out.blacklist = expand_policy_patterns(policy.blacklist);
  out.preserve = expand_policy_patterns(policy.preserve);
  out.seed = expand_policy_patterns(policy.seed);
  out.managed = expand_policy_patterns(policy.managed);
  // The lists are already expanded here, so the sets are built from them directly;
  // build_pattern_set would expand them a second time.
  out.whitelist_set = TRY(build_expanded_pattern_set(out.whitelist));
  out.blacklist_set = TRY(build_expanded_pattern_set(out.blacklist));
  out.preserve_set = TRY(build_expanded_pattern_set(out.preserve));
  out.seed_set = TRY(build_expanded_pattern_set(out.seed));
  out.managed_set = TRY(build_expanded_pattern_set(out.managed));
  out.cleanup = policy.cleanup;
  return out;
}

Result<PolicySource> optional_mods_policy() {
  DirectoryPolicy policy;
  policy.managed = {"mods"};
  policy.root = "mods";
  policy.cleanup = true;
  // The root is passed beside the compiled policy because CompiledPolicy has no field for it.
  return PolicySource{std::string(kOptionalModsSource), TRY(compile_directory_policy(policy)), policy.root,
                      SyncScope::Game};
}

}  // namespace tessary::sync
