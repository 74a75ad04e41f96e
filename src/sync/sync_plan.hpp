#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/digest_text.hpp"
#include "base/error.hpp"
#include "base/pooled_text.hpp"
#include "model/assembly_records.hpp"
#include "model/json_value.hpp"
#include "model/optional_mod_records.hpp"
#include "model/sync_state_records.hpp"
#include "sync/directory_policy.hpp"
#include "sync/glob_pattern.hpp"
#include "sync/profile_state.hpp"
#include "sync/sync_scope.hpp"
#include "sync/user_rules.hpp"

// The sync plan: exactly one entry per scope and relative path for what one
// install must bring into place, filled from the assembly manifest
// ("base-assembly"), the game manifest ("base-game") and the selected optional
// mods ("optional-mod:{id}"), in that order. Every file left out is logged
// with its reason ("manifest file skipped reason={} path={} url={}").
namespace tessary::sync {

// The target, the path and the URL of the entries a plan makes lie in the
// plan's text pool, one after another (base/pooled_text.hpp).
struct SyncPlanEntry {
  std::string source;
  // The source's folder joined with the validated relative path, with the
  // system's separators (UTF-8, base/path_text.hpp). Kept as
  // text: a path object holds each of its components besides, several
  // hundred bytes a file in a plan of many files.
  base::PooledText target;
  base::PooledText normalized_path;
  base::PooledText url;
  // Lower case; empty when the manifest gives none.
  base::DigestText sha256;
  // Lower case; the SHA-1 that the game's version description gives for its
  // client jar and libraries, which carry no SHA-256. Checks the file when
  // `sha256` is empty; it is not recorded in the sync state.
  std::string sha1;
  std::optional<std::string> root;
  std::uint64_t size = 0;
  SyncScope scope = SyncScope::Assembly;
  model::SyncMode mode = model::SyncMode::Managed;
  // The path lies under the source's managed patterns (optional mods: always).
  bool managed = false;
  // The previous sync state tracks the same scope and path.
  bool tracked = false;

  friend bool operator==(const SyncPlanEntry&, const SyncPlanEntry&) = default;
};

// The planned entries, each under its key (scope, normalize_relative_path of
// its normalized path). The entries are held once, in one list in the order
// they were planned, and a table of their places (eight bytes a slot, at
// most half of the slots taken) finds them by key; a key is kept apart only
// where normalising changes the entry's path. A plan of many files thus
// costs its entries and little more.
class SyncPlan {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Room for `more` entries beyond those planned, asked for once before a
  // large list is planned.
  void reserve_more(std::size_t more);
  // The entry under the key, or none.
  const SyncPlanEntry* find(const TrackedFileKey& key) const;
  // In the order they were planned.
  const std::vector<SyncPlanEntry>& entries() const { return entries_; }
  // Where the texts of the entries to plan are made.
  base::TextPool& texts() { return texts_; }

 private:
  friend Status insert_plan_entry(SyncPlan& plan, SyncPlanEntry entry);
  friend std::vector<SyncPlanEntry> collect_sync_plan(SyncPlan& plan);

  // A place in the table: the entry's place in the list plus one (0: a free
  // slot) and the low half of its key's hash.
  struct Slot {
    std::uint32_t place = 0;
    std::uint32_t hash = 0;
  };
  static std::uint32_t hash_of(const TrackedKeyView& key);
  TrackedKeyView key_of(std::size_t place) const;
  // The slot that holds the key's entry, or the free one where it would go.
  std::size_t slot_of(const TrackedKeyView& key, std::uint32_t hash) const;
  // Room in the table for `count` entries.
  void make_room(std::size_t count);

  std::vector<SyncPlanEntry> entries_;
  base::TextPool texts_;
  std::vector<Slot> slots_;
  // The keys of the entries whose paths normalising changes, by place.
  std::unordered_map<std::size_t, std::string> renormalized_;
};

// How a mode word owns a file.
enum class PlanMode { Managed, Seed, Skip };

// "managed"; "seed", "installonce", "install_once", "install-once"; "preserve",
// "ignore"; compared trimmed and lower-cased. None for no text or another word.
std::optional<PlanMode> parse_sync_mode(const std::optional<std::string>& text);

// Plans the manifest's file entries (JSON values, in order) into `dest`: each
// path relative to the build location (strip_leading_slashes), then without
// the root to strip, validated, tested against the source's policy and, when
// a player is signed in, the entry's user rules. Fails with "manifest file
// entry is not an object", "manifest file path is empty", a path validation
// error, "manifest file url is empty for {}" (an entry that would be planned)
// or a sync conflict; the entries planned before stay in the plan.
Status plan_manifest_files(SyncPlan& plan, const model::ServerProfile& profile, const std::filesystem::path& dest,
                           const std::vector<json::Value>& entries, const std::optional<std::string>& root_to_strip,
                           const PolicySource& source, const TrackedFilesMap& tracked,
                           const std::optional<UserRuleContext>& user);
// The same, letting go of each entry once it is planned (and of the list at
// the end, however it ends), so that the parsed manifest shrinks as the plan
// grows.
Status plan_manifest_files(SyncPlan& plan, const model::ServerProfile& profile, const std::filesystem::path& dest,
                           std::vector<json::Value>&& entries, const std::optional<std::string>& root_to_strip,
                           const PolicySource& source, const TrackedFilesMap& tracked,
                           const std::optional<UserRuleContext>& user);

// Plans the files of the selected mods, in order, into `dest` (the game
// folder) under "mods/", with the mods' preserve and mode settings; no
// directory policy and no user rules apply.
Status plan_optional_mod_files(SyncPlan& plan, const std::filesystem::path& dest,
                               const std::vector<model::OptionalMod>& mods, const TrackedFilesMap& tracked);

// Stores the entry under its key. An entry equal to the stored one in digests,
// size, URL, mode and managed flag is dropped and logged as deduped; any
// other entry under a used key fails with "sync conflict for {}:{} between {}
// and {}" (scope, path, stored source, new source).
Status insert_plan_entry(SyncPlan& plan, SyncPlanEntry entry);

// Empties the plan into a list ordered by size, largest first, then by path
// in byte order.
std::vector<SyncPlanEntry> collect_sync_plan(SyncPlan& plan);

// The protect and cleanup-managed patterns of one scope's applied sources.
struct MergedScopePolicy {
  SyncScope scope = SyncScope::Assembly;
  // The expanded managed patterns of the sources whose cleanup is on.
  std::vector<std::string> cleanup_managed{};
  // The expanded preserve, blacklist and seed patterns of all the sources.
  std::vector<std::string> protect{};
  std::optional<GlobSet> cleanup_managed_set{};
  std::optional<GlobSet> protect_set{};
};

using MergedScopes = std::unordered_map<SyncScope, MergedScopePolicy>;

struct MergedPolicies {
  MergedScopes scopes;
  std::unordered_set<std::string> applied_sources;
};

// Merges the applied sources in order ("base-assembly", then "base-game" and
// "optional-mods" when they were applied).
Result<MergedPolicies> merge_root_policies(const std::vector<PolicySource>& sources);

// Whether the scope's protect patterns match the path (normalized first).
bool root_policy_preserves(const MergedScopes& scopes, SyncScope scope, std::string_view path);

}  // namespace tessary::sync
