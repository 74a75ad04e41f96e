/*
 * Turns manifest entries and optional mods' files into keyed plan entries, then hands them over as
 * one sorted list. Each candidate has its path cleaned and validated before preserve settings, and
 * for manifest entries also policy and user rules, decide whether it is skipped; what remains goes
 * through insert_plan_entry, which drops an equal duplicate and fails on a differing one. The plan
 * finds entries through an open-addressed table of places that must keep free slots, so make_room
 * runs before an insertion probes it. collect_sync_plan comes last, as it empties both list and
 * table. Policy merging stands apart and works on the sources alone.
 */
#include "sync/sync_plan.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "core/logging.hpp"
#include "model/json_members.hpp"
#include "platform/system_memory.hpp"
#include "sync/manifest.hpp"
#include "sync/relative_path.hpp"
#include "sync/version_metadata.hpp"

namespace tessary::sync {

namespace {

// How many handled entries lie between two calls that give freed memory back while a manifest is
// consumed: 40000 entries make two calls, after 16384 and after 32768.
constexpr std::size_t kReleaseEvery = 16384;

void log_skip(std::string_view reason, std::string_view path, std::string_view url) {
  core::log_format("manifest file skipped reason={} path={} url={}", reason, path, url);
}

// The member's text, trimmed; empty when it is missing, no text or blank.
std::string_view text_member(const json::Value& entry, std::string_view key) {
  const std::optional<std::string_view> text = json::string_member(entry, key);
  return text ? base::trim_unicode(*text) : std::string_view();
}

std::string lower_digest(std::string_view digest) { return base::trim_lower_unicode(digest); }

// The path with the policy's root in front of it removed: the root itself
// gives an empty path.
std::string_view strip_root(std::string_view path, const std::optional<std::string>& root_to_strip) {
  // A missing or blank root leaves the path as it is.
  if (!root_to_strip) return path;
  const std::string_view root = base::trim_unicode(*root_to_strip);
  if (root.empty()) return path;
  if (path == root) return {};
  std::string_view bare = root;
  while (bare.starts_with('/')) bare.remove_prefix(1);
  while (bare.ends_with('/')) bare.remove_suffix(1);
  // The slash after the root must be there, so that only whole folder names match: root "/client/"
  // turns "client/mods/a.jar" into "mods/a.jar" but leaves "clients/a.jar" alone.
  if (path.size() > bare.size() && path.starts_with(bare) && path[bare.size()] == '/') {
    path.remove_prefix(bare.size() + 1);
  }
  return path;
}

// The planned targets below one folder: the folder joined with a validated
// relative path, with the system's separators, as the path objects join
// them (`(dest / rel).make_preferred()`), made as text. On Windows a path
// past ASCII is joined as a path: its system form is UTF-16.
class TargetsBelow {
 public:
  explicit TargetsBelow(const std::filesystem::path& dest) : dest_(dest) {
    // The folder as a join writes it, its separator included.
    prefix_ = base::utf8_of((dest / "x").make_preferred());
    // Drops the one byte of "x", which leaves the folder with its trailing separator.
    prefix_.pop_back();
  }

  std::string target(std::string_view rel) const {
#ifdef _WIN32
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
    // pass the comparison.
    if (std::any_of(rel.begin(), rel.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      return base::utf8_of((dest_ / base::path_from_utf8(rel)).make_preferred());
    }
#endif
    std::string out;
    out.reserve(prefix_.size() + rel.size());
    out += prefix_;
    out += rel;
#ifdef _WIN32
    // Starts behind the prefix, which make_preferred has already converted.
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(prefix_.size()), out.end(), '/', '\\');
#endif
    return out;
  }

 private:
  // A reference, not a copy: the folder's path must outlive this object.
  const std::filesystem::path& dest_;
  std::string prefix_;
};

// Planned and Seed lead to an entry of mode Managed or Seed. Preserve and Excluded both skip the
// file and differ in the logged reason.
enum class PolicyOutcome { Planned, Seed, Preserve, Excluded };

// The order of the tests sets which pattern wins: a path on both the blacklist and the whitelist
// is preserved, and a seed pattern counts only for a path that passed the whitelist.
PolicyOutcome test_policy(const CompiledPolicy& policy, std::string_view rel) {
  const auto hit = [rel](const std::optional<GlobSet>& set) { return set && set->matches(rel); };
  if (hit(policy.blacklist_set) || hit(policy.preserve_set)) return PolicyOutcome::Preserve;
  // An empty whitelist admits every path; a filled one whose set is absent admits none, since a
  // missing set never matches.
  if (!policy.whitelist.empty() && !hit(policy.whitelist_set)) return PolicyOutcome::Excluded;
  return hit(policy.seed_set) ? PolicyOutcome::Seed : PolicyOutcome::Planned;
}

// The name of an optional mod's file: its path, else the last piece of its URL.
std::string optional_file_name(const model::OptionalModFile& file) {
  if (file.path) {
    const std::string_view path = base::trim_unicode(*file.path);
    if (!path.empty()) return std::string(path);
  }
  const std::string_view url = base::trim_unicode(file.url);
  const std::size_t slash = url.rfind('/');
  // A URL ending in "/files/a.jar" gives "a.jar"; one ending in a slash gives an empty name, which
  // the caller passes over.
  return std::string(base::trim_unicode(slash == std::string_view::npos ? url : url.substr(slash + 1)));
}

// The mode of an optional mod's file, or none when it is skipped.
std::optional<model::SyncMode> optional_file_mode(const model::OptionalMod& mod, const model::OptionalModFile& file) {
  // One of these four flags is enough and outranks both mode words, so a file with the mode
  // "ignore" in a mod marked as seed is still planned as a seed.
  const bool seed = file.seed.value_or(false) || file.install_once.value_or(false) || mod.seed.value_or(false) ||
                    mod.install_once.value_or(false);
  if (seed) return model::SyncMode::Seed;
  // The file's own word comes before the mod's. An unknown word counts as no word, so it falls
  // through to the mod's mode and at last to Managed.
  std::optional<PlanMode> mode = parse_sync_mode(file.mode);
  if (!mode) mode = parse_sync_mode(mod.mode);
  switch (mode.value_or(PlanMode::Managed)) {
    case PlanMode::Managed:
      return model::SyncMode::Managed;
    case PlanMode::Seed:
      return model::SyncMode::Seed;
    case PlanMode::Skip:
      return std::nullopt;
  }
  return model::SyncMode::Managed;
}

// Plans one file entry of a manifest (see plan_manifest_files).
Status plan_manifest_entry(SyncPlan& plan, const std::optional<std::string>& build_prefix, const TargetsBelow& dest,
                           const json::Value& entry, const std::optional<std::string>& root_to_strip,
                           const PolicySource& source, const TrackedFilesMap& tracked,
                           const std::optional<UserRuleContext>& user) {
  // A malformed entry fails the whole planning, whereas one that a rule leaves out is logged and
  // skipped with a success status.
  if (!entry.is_object()) return fail("manifest file entry is not an object");
  const std::string_view raw_path = text_member(entry, "path");
  if (raw_path.empty()) return fail("manifest file path is empty");

  std::string_view stripped = base::trim_unicode(leading_slashes_stripped(raw_path, build_prefix));
  while (stripped.starts_with('/')) stripped.remove_prefix(1);
  const std::string_view path = strip_root(stripped, root_to_strip);
  const std::string_view url = text_member(entry, "url");
  // The raw path held text, but nothing is left below the root, as for an entry that names the
  // root itself; that is a skip and no error.
  if (path.empty()) {
    log_skip("empty_relative_path", raw_path, url);
    return {};
  }
  std::string rel = TRY(validate_manifest_path(path));

  // Policy and user rules are tested before the URL is required, so an entry they leave out may
  // lack a URL without failing the plan.
  const PolicyOutcome outcome = test_policy(source.policy, rel);
  if (outcome == PolicyOutcome::Preserve || outcome == PolicyOutcome::Excluded) {
    log_skip(outcome == PolicyOutcome::Preserve ? "preserve" : "policy_excluded", rel, url);
    return {};
  }
  if (user && user_rules_exclude(entry, *user)) {
    log_skip("user_rule_excluded", rel, url);
    return {};
  }
  if (url.empty()) return fail(fmt::format("manifest file url is empty for {}", rel));

  // Texts are made in the pool only from here on, so skipped entries take no room in it.
  base::TextPool& texts = plan.texts();
  SyncPlanEntry planned;
  planned.source = source.name;
  planned.target = texts.make(dest.target(rel));
  planned.url = texts.make(url);
  planned.sha256 = lower_digest(text_member(entry, "sha256"));
  planned.sha1 = lower_digest(text_member(entry, "sha1"));
  planned.root = source.root;
  const json::Value* size = entry.get("size");
  // A size that is missing or doesn't read as an unsigned number becomes 0, which sorts the file
  // among the smallest.
  planned.size = size != nullptr ? size->as_u64().value_or(0) : 0;
  planned.scope = source.scope;
  planned.mode = outcome == PolicyOutcome::Seed ? model::SyncMode::Seed : model::SyncMode::Managed;
  // Independent of the mode: a seed file that also lies under a managed pattern has both mode Seed
  // and this flag set.
  planned.managed =
      !source.policy.managed.empty() && source.policy.managed_set && source.policy.managed_set->matches(rel);
  planned.tracked = tracked.contains(TrackedKeyView{source.scope, rel});
  planned.normalized_path = texts.make(rel);
  TRY(insert_plan_entry(plan, std::move(planned)));
  return {};
}

}  // namespace

std::optional<PlanMode> parse_sync_mode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string word = base::trim_lower_unicode(*text);
  if (word == "managed") return PlanMode::Managed;
  if (word == "seed" || word == "installonce" || word == "install_once" || word == "install-once") {
    return PlanMode::Seed;
  }
  if (word == "preserve" || word == "ignore") return PlanMode::Skip;
  return std::nullopt;
}

Status plan_manifest_files(SyncPlan& plan, const model::ServerProfile& profile, const std::filesystem::path& dest,
                           const std::vector<json::Value>& entries, const std::optional<std::string>& root_to_strip,
                           const PolicySource& source, const TrackedFilesMap& tracked,
                           const std::optional<UserRuleContext>& user) {
  // The prefix and the target folder's text are the same for the whole list, so they are made once
  // and not per entry.
  const std::optional<std::string> build_prefix = build_url_path_prefix(profile);
  const TargetsBelow targets(dest);
  for (const json::Value& entry : entries) {
    TRY(plan_manifest_entry(plan, build_prefix, targets, entry, root_to_strip, source, tracked, user));
  }
  return {};
}

Status plan_manifest_files(SyncPlan& plan, const model::ServerProfile& profile, const std::filesystem::path& dest,
                           std::vector<json::Value>&& entries, const std::optional<std::string>& root_to_strip,
                           const PolicySource& source, const TrackedFilesMap& tracked,
                           const std::optional<UserRuleContext>& user) {
  // The list moves into a local, so the caller's vector is empty at once and the entries are freed
  // on every way out, a failure included.
  std::vector<json::Value> taken = std::exchange(entries, {});
  // Reserves for the full list, although entries skipped later leave some of that room unused.
  plan.reserve_more(taken.size());
  const std::optional<std::string> build_prefix = build_url_path_prefix(profile);
  const TargetsBelow targets(dest);
  std::size_t done = 0;
  for (json::Value& entry : taken) {
    // The status is held back rather than returned at once, so that the entry is cleared first.
    // The plan's texts lie in its own pool and don't depend on the entry.
    const Status planned =
        plan_manifest_entry(plan, build_prefix, targets, entry, root_to_strip, source, tracked, user);
    // Planned: what the entry held is freed at once, for the plan's next entries.
    entry = json::Value();
    TRY(planned);
    // Counts skipped entries too, since their JSON values are freed just the same.
    if (++done % kReleaseEvery == 0) platform::release_freed_memory();
  }
  return {};
}

Status plan_optional_mod_files(SyncPlan& plan, const std::filesystem::path& dest,
                               const std::vector<model::OptionalMod>& mods, const TrackedFilesMap& tracked) {
  const TargetsBelow targets(dest);
  for (const model::OptionalMod& mod : mods) {
    // The mod's id is part of the source, so a conflict message tells which mod brought the file.
    const std::string source = fmt::format("optional-mod:{}", base::trim_unicode(mod.id));
    for (const model::OptionalModFile& file : mod.files) {
      const std::string name = optional_file_name(file);
      if (name.empty()) continue;
      std::string normalized = normalize_relative_path(name);
      // A normalized "a.jar" becomes "mods/a.jar", while "mods/a.jar" stays as it is, so no mod
      // file is planned outside that folder.
      if (!normalized.starts_with("mods/")) normalized = fmt::format("mods/{}", normalized);
      // Validation precedes the skips below: an invalid path fails the planning even for a file
      // that would have been preserved.
      std::string rel = TRY(validate_manifest_path(normalized));
      const std::string url(base::trim_unicode(file.url));

      // A preserve flag on the file or its mod is tested first and so beats the seed flags and
      // mode words.
      const std::optional<model::SyncMode> mode =
          file.preserve.value_or(false) || mod.preserve.value_or(false) ? std::nullopt : optional_file_mode(mod, file);
      if (!mode) {
        log_skip("preserve", rel, url);
        continue;
      }
      // A missing URL skips the file here, whereas a manifest entry without one fails.
      if (url.empty()) {
        log_skip("optional_missing_url", rel, "<empty>");
        continue;
      }

      base::TextPool& texts = plan.texts();
      SyncPlanEntry planned;
      planned.source = source;
      planned.target = texts.make(targets.target(rel));
      planned.url = texts.make(url);
      planned.sha256 = file.sha256 ? lower_digest(*file.sha256) : std::string();
      planned.root = "mods";
      planned.size = file.size.value_or(0);
      planned.scope = SyncScope::Game;
      planned.mode = *mode;
      planned.managed = true;
      planned.tracked = tracked.contains(TrackedKeyView{SyncScope::Game, rel});
      planned.normalized_path = texts.make(rel);
      TRY(insert_plan_entry(plan, std::move(planned)));
    }
  }
  return {};
}

// Sizes list and table together, so neither grows while up to `more` entries are added. For 1000
// entries in an empty plan the table gets 2048 slots, the first power of two holding twice the
// count.
void SyncPlan::reserve_more(std::size_t more) {
  entries_.reserve(entries_.size() + more);
  make_room(entries_.size() + more);
}

// Cutting the hash to 32 bits may make different keys collide, which is harmless because slot_of
// compares the keys as well.
std::uint32_t SyncPlan::hash_of(const TrackedKeyView& key) {
  return static_cast<std::uint32_t>(TrackedKeyViewHash{}(key));
}

TrackedKeyView SyncPlan::key_of(std::size_t place) const {
  const SyncPlanEntry& entry = entries_[place];
  // Most lookups can end at this test when no path was changed by normalising, which spares a map
  // search for each compared key.
  if (!renormalized_.empty()) {
    if (const auto found = renormalized_.find(place); found != renormalized_.end()) {
      return TrackedKeyView{entry.scope, found->second};
    }
  }
  return TrackedKeyView{entry.scope, entry.normalized_path};
}

// Linear probing: with 16 slots the mask is 15, so a hash of 31 starts at slot 15 and goes on at 0
// if that is taken. The table must be non-empty, its size a power of two, and one slot free, or
// the search for an absent key would never end.
std::size_t SyncPlan::slot_of(const TrackedKeyView& key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // The hash is compared first, so the entry's path is read only when the hashes agree.
    if (slot.place == 0 || (slot.hash == hash && key_of(slot.place - 1) == key)) return at;
  }
}

// Keeps the table at most half full: the first entry makes 16 slots, and the ninth, needing 18,
// doubles them to 32.
void SyncPlan::make_room(std::size_t count) {
  if (count * 2 <= slots_.size()) return;
  std::size_t size = std::max<std::size_t>(slots_.size(), 16);
  while (size < count * 2) size *= 2;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
  const std::size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.place == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].place != 0) at = (at + 1) & mask;
    // The keys in the old table are distinct and carry their hashes, so the first free slot will
    // do and no entry is read.
    slots_[at] = slot;
  }
}

const SyncPlanEntry* SyncPlan::find(const TrackedFileKey& key) const {
  // Without this test the mask for an empty table would wrap round and the probe would read
  // outside it. The returned pointer holds until the list next reallocates or is emptied.
  if (slots_.empty()) return nullptr;
  const TrackedKeyView view{key.scope, key.path};
  const Slot& slot = slots_[slot_of(view, hash_of(view))];
  return slot.place == 0 ? nullptr : &entries_[slot.place - 1];
}

Status insert_plan_entry(SyncPlan& plan, SyncPlanEntry entry) {
  std::string path = normalize_relative_path(entry.normalized_path);
  const TrackedKeyView view{entry.scope, path};
  const std::uint32_t hash = SyncPlan::hash_of(view);
  // Must precede the lookup: growing replaces the slots and would leave the reference below
  // dangling.
  plan.make_room(plan.entries_.size() + 1);
  SyncPlan::Slot& slot = plan.slots_[plan.slot_of(view, hash)];
  if (slot.place == 0) {
    const std::size_t place = plan.entries_.size();
    // The place is stored plus one because 0 marks a free slot; the first entry is stored as 1.
    slot = SyncPlan::Slot{static_cast<std::uint32_t>(place + 1), hash};
    // The view above refers to this text, so it must not be used once the text has moved.
    if (path != entry.normalized_path) plan.renormalized_.emplace(place, std::move(path));
    plan.entries_.push_back(std::move(entry));
    return {};
  }
  const SyncPlanEntry& kept = plan.entries_[slot.place - 1];
  const std::string_view scope = sync_scope_text(entry.scope);
  // Source, root and tracked flag are not compared; where they differ, the entry planned first
  // keeps its own.
  if (kept.sha256 == entry.sha256 && kept.sha1 == entry.sha1 && kept.size == entry.size && kept.url == entry.url &&
      kept.mode == entry.mode && kept.managed == entry.managed) {
    core::log_line_owned(fmt::format("sync plan deduped scope={} path={} mode={} kept_source={} duplicate_source={}",
                                     scope, path, model::sync_mode_text(entry.mode), kept.source, entry.source));
    return {};
  }
  return fail(fmt::format("sync conflict for {}:{} between {} and {}", scope, path, kept.source, entry.source));
}

std::vector<SyncPlanEntry> collect_sync_plan(SyncPlan& plan) {
  // The table and the kept keys name entries by place, which the move and the sort make
  // meaningless. The text pool is left alone, since the returned entries' texts lie in it.
  plan.slots_ = {};
  plan.renormalized_ = {};
  std::vector<SyncPlanEntry> entries = std::exchange(plan.entries_, {});
  // Scope and path are unique together, so the order is total and needs no
  // stable sort. The places are sorted, not the entries, and each entry
  // then moves once to where it belongs (no second list of entries).
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), [&entries](std::uint32_t i, std::uint32_t j) {
    const SyncPlanEntry& a = entries[i];
    const SyncPlanEntry& b = entries[j];
    if (a.size != b.size) return a.size > b.size;
    if (const int by_path = a.normalized_path.view().compare(b.normalized_path); by_path != 0) return by_path < 0;
    return a.scope < b.scope;
  });
  // order[k] names the entry that belongs at k: follow each cycle once,
  // marking a settled place with its own index.
  for (std::size_t start = 0; start < order.size(); ++start) {
    // Already in place, or settled by an earlier cycle.
    if (order[start] == start) continue;
    SyncPlanEntry moving = std::move(entries[start]);
    std::size_t at = start;
    // Entries A, B, C with order 2, 0, 1: A is set aside, C moves to 0, B to 2, and the cycle ends
    // at 1, where A goes, giving C, A, B. The source index is read before its place in the order
    // is overwritten.
    while (order[at] != start) {
      const std::size_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    entries[at] = std::move(moving);
    order[at] = static_cast<std::uint32_t>(at);
  }
  return entries;
}

Result<MergedPolicies> merge_root_policies(const std::vector<PolicySource>& sources) {
  MergedPolicies merged;
  for (const PolicySource& source : sources) {
    merged.applied_sources.insert(source.name);
    // The first source of a scope creates its record; later ones add to the same record.
    MergedScopePolicy& scope = merged.scopes.try_emplace(source.scope, MergedScopePolicy{source.scope}).first->second;
    extend_unique_strings(scope.protect, source.policy.preserve);
    extend_unique_strings(scope.protect, source.policy.blacklist);
    extend_unique_strings(scope.protect, source.policy.seed);
    // Protection is gathered from every source, but managed patterns only where the source's
    // cleanup is on.
    if (source.policy.cleanup) extend_unique_strings(scope.cleanup_managed, source.policy.managed);
  }
  // The sets are built after all sources are merged, so each covers its scope's full list; a
  // pattern that can't be built fails the whole merge.
  for (auto& [scope, policy] : merged.scopes) {
    policy.protect_set = TRY(build_expanded_pattern_set(policy.protect));
    policy.cleanup_managed_set = TRY(build_expanded_pattern_set(policy.cleanup_managed));
  }
  return merged;
}

bool root_policy_preserves(const MergedScopes& scopes, SyncScope scope, std::string_view path) {
  const auto found = scopes.find(scope);
  // A scope that no applied source belongs to protects nothing.
  if (found == scopes.end() || !found->second.protect_set) return false;
  return found->second.protect_set->matches(normalize_relative_path(path));
}

}  // namespace tessary::sync
