/*
 * Finds paths that differ only in letter case and would land on one file. Candidates are paired by
 * scope and case-folded path, which needs no disk access; the file system then decides, by
 * comparing file identities or by probing a folder. One entry point checks a whole plan for such
 * pairs, the other looks up the planned path that names the same file as a given path.
 */
#include "sync/case_conflicts.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <unordered_map>

#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "platform/file_identity.hpp"

namespace tessary::sync {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string swap_ascii_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

}  // namespace

// False only for paths without ASCII capitals or non-ASCII bytes. Such a path is its own folded
// form, so callers can find it by exact lookup and leave it out of their folded index.
bool may_differ_in_case(std::string_view path) {
  return std::any_of(path.begin(), path.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

std::string case_folded(std::string_view path) { return base::to_lower_unicode(path); }

bool names_one_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = platform::entry_identity(a);
  if (!first) return false;
  const auto second = platform::entry_identity(b);
  return second && *first == *second;
}

// Walks up from the folder to the first existing name that contains an ASCII letter and looks it
// up with its case swapped, for example "Mods" as "mODS". The same identity under both spellings
// means case is ignored. With no name to probe, it answers true.
bool tells_case_apart(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    const std::string name = base::utf8_of(at.filename());
    if (std::none_of(name.begin(), name.end(), is_ascii_letter)) continue;
    const auto own = platform::entry_identity(at);
    if (!own) continue;
    const auto swapped = platform::entry_identity(at.parent_path() / base::path_from_utf8(swap_ascii_case(name)));
    return !(swapped && *swapped == *own);
  }
  return true;
}

Status check_case_conflicts(const std::vector<SyncPlanEntry>& plan) {
  if (std::none_of(plan.begin(), plan.end(),
                   [](const SyncPlanEntry& entry) { return may_differ_in_case(entry.normalized_path); })) {
    return {};
  }
  // Holds every entry, including the all-lower-case ones that the loop below skips. With
  // "Mods/A.jar" and "mods/a.jar" planned, the first finds the second here; "MODS/a.jar" would
  // instead meet "Mods/A.jar" in the folded map.
  std::unordered_map<TrackedKeyView, std::size_t, TrackedKeyViewHash> exact;
  exact.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i)
    exact.emplace(TrackedKeyView{plan[i].scope, plan[i].normalized_path}, i);
  std::unordered_map<TrackedFileKey, std::size_t, TrackedFileKeyHash> folded;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const SyncPlanEntry& entry = plan[i];
    if (!may_differ_in_case(entry.normalized_path)) continue;
    TrackedFileKey key{entry.scope, case_folded(entry.normalized_path)};
    std::optional<std::size_t> other;
    // A non-ASCII path that is already lower case folds to itself, so a match at its own index is
    // not a conflict.
    if (const auto same = exact.find(TrackedKeyView{key.scope, key.path}); same != exact.end() && same->second != i) {
      other = same->second;
    } else if (const auto [it, inserted] = folded.try_emplace(std::move(key), i); !inserted) {
      other = it->second;
    }
    if (!other) continue;
    // Sorting the pair makes the message independent of the plan's order.
    const bool in_order = plan[*other].normalized_path < entry.normalized_path;
    const SyncPlanEntry& first = in_order ? plan[*other] : entry;
    const SyncPlanEntry& second = in_order ? entry : plan[*other];
    const std::filesystem::path a = base::path_from_utf8(first.target);
    const std::filesystem::path b = base::path_from_utf8(second.target);
    const bool on_disk = platform::entry_identity(a) || platform::entry_identity(b);
    const std::filesystem::path folder = b.parent_path();
    // If either path exists, identity decides: two different files, or one present and one
    // missing, are no conflict. If neither exists, the folder is probed instead.
    if (on_disk ? !names_one_file(a, b) : tells_case_apart(folder)) continue;
    const std::string_view scope = sync_scope_text(entry.scope);
    return fail(fmt::format("sync conflict for {}:{} and {}:{}: {} does not tell names apart that differ only in case",
                            scope, first.normalized_path, scope, second.normalized_path, base::utf8_of(folder)));
  }
  return {};
}

std::optional<std::string_view> planned_same_file(const TrackedKeyViewSet& expected, std::optional<FoldedPaths>& folded,
                                                  SyncScope scope, std::string_view path,
                                                  const std::filesystem::path& folder) {
  // The index is built on the first call and reused through the caller's optional, so it must be
  // used with the same expected set. It holds views, so the text behind those keys must outlive
  // it.
  if (!folded) {
    folded.emplace();
    for (const TrackedKeyView& key : expected) {
      if (may_differ_in_case(key.path)) (*folded)[TrackedFileKey{key.scope, case_folded(key.path)}].push_back(key.path);
    }
  }
  const std::filesystem::path target = folder / base::path_from_utf8(path);
  TrackedFileKey key{scope, case_folded(path)};
  // A folded match is only a candidate; both spellings must reach the same file on disk. The path
  // itself does not count.
  const auto same = [&](std::string_view planned) {
    return planned != path && names_one_file(target, folder / base::path_from_utf8(planned));
  };
  // All-lower-case ASCII plan paths are absent from the index, so they are looked up directly:
  // "Mods/a.jar" finds a planned "mods/a.jar" here.
  if (const auto it = expected.find(TrackedKeyView{scope, key.path}); it != expected.end() && same(it->path)) {
    return it->path;
  }
  if (const auto it = folded->find(key); it != folded->end()) {
    for (const std::string_view planned : it->second) {
      if (same(planned)) return planned;
    }
  }
  return std::nullopt;
}

}  // namespace tessary::sync
