#include "sync/cleanup.hpp"

#include <fmt/compile.h>

#include <iterator>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "sync/case_conflicts.hpp"
#include "sync/optional_mods.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

namespace {

constexpr std::string_view kOptionalModSourcePrefix = "optional-mod:";

std::string_view mode_text(const model::TrackedProfileFile& record) { return model::sync_mode_text(record.mode); }

void log_keep(core::LogBatch& lines, std::string_view reason, const model::TrackedProfileFile& record) {
  lines.add_written([&](std::string& out) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("sync cleanup skip_delete reason={} scope={} path={} source={} mode={}"),
                   reason, record.scope, record.normalized_path, record.source, mode_text(record));
  });
}

void log_drop(core::LogBatch& lines, std::string_view reason, const model::TrackedProfileFile& record) {
  lines.add_format("sync cleanup drop-state reason={} scope={} path={} source={}", reason, record.scope,
                   record.normalized_path, record.source);
}

// Whether the source that placed the record was read in this sync. The
// records of a manifest or a mod list that could not be had are kept as
// they are: an outage never deletes files.
bool source_loaded(const model::TrackedProfileFile& record, const MergedPolicies& policies) {
  if (record.source.starts_with(kOptionalModSourcePrefix)) {
    return policies.applied_sources.contains(std::string(kOptionalModsSource));
  }
  return policies.applied_sources.contains(record.source);
}

// The cleanup word of a record that may be deleted, or none to keep it.
std::optional<std::string_view> deletion_word(const TrackedFileKey& key, const model::TrackedProfileFile& record,
                                              const MergedPolicies& policies) {
  const auto scope = policies.scopes.find(key.scope);
  if (scope != policies.scopes.end() && !scope->second.cleanup_managed.empty() && scope->second.cleanup_managed_set &&
      scope->second.cleanup_managed_set->matches(normalize_relative_path(record.normalized_path))) {
    return "managed_policy";
  }
  if (record.source == kBaseAssemblySource && policies.applied_sources.contains(std::string(kBaseAssemblySource))) {
    return "tracked_assembly";
  }
  if (record.source.starts_with(kOptionalModSourcePrefix) &&
      policies.applied_sources.contains(std::string(kOptionalModsSource))) {
    return "tracked_optional_mod";
  }
  return std::nullopt;
}

// Whether `folder` lies strictly inside `scope_folder`, compared component by component.
bool strictly_inside(const std::filesystem::path& folder, const std::filesystem::path& scope_folder) {
  const std::filesystem::path a = folder.lexically_normal();
  const std::filesystem::path b = scope_folder.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  for (; ai != a.end(); ++ai) {
    if (!ai->empty()) return true;
  }
  return false;
}

}  // namespace

void remove_empty_folders(std::filesystem::path folder, const std::filesystem::path& scope_folder) {
  while (strictly_inside(folder, scope_folder)) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec || entries != std::filesystem::directory_iterator()) return;
    if (!std::filesystem::remove(folder, ec) || ec) return;
    folder = folder.parent_path();
  }
}

void keep_expected_tracked_files(const TrackedFilesMap& tracked) {
  core::LogBatch lines;
  for (const auto& item : tracked) log_keep(lines, "still_expected", item.second);
}

Result<TrackedKeySet> cleanup_tracked_files(const TrackedFilesMap& tracked, const TrackedKeySet& expected,
                                            const MergedPolicies& policies, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir) {
  TrackedKeyViewSet views;
  views.reserve(expected.size());
  for (const TrackedFileKey& key : expected) views.insert(TrackedKeyView{key.scope, key.path});
  return cleanup_tracked_files(tracked, views, policies, data_dir, game_dir);
}

Result<TrackedKeySet> cleanup_tracked_files(const TrackedFilesMap& tracked, const TrackedKeyViewSet& expected,
                                            const MergedPolicies& policies, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir) {
  TrackedKeySet removed;
  // A decision line for every record: written together, and all of them
  // before each deletion.
  core::LogBatch lines;
  // The planned paths that may differ from another only in case, made at the
  // first deletion that asks.
  std::optional<FoldedPaths> folded;
  for (const auto& [key, record] : tracked) {
    if (expected.contains(TrackedKeyView{key.scope, key.path})) {
      log_keep(lines, "still_expected", record);
      continue;
    }
    if (root_policy_preserves(policies.scopes, key.scope, record.normalized_path)) {
      log_keep(lines, "preserve", record);
      continue;
    }
    if (record.mode == model::SyncMode::Seed) {
      log_keep(lines, "seed", record);
      continue;
    }
    const std::optional<std::string_view> word =
        source_loaded(record, policies) ? deletion_word(key, record, policies) : std::nullopt;
    if (!word) {
      log_keep(lines, "cleanup_disallowed", record);
      continue;
    }
    const auto scope = sync_scope_named(base::trim_unicode(record.scope));
    if (!scope) {
      log_drop(lines, "invalid_scope", record);
      removed.insert(key);
      continue;
    }
    // A hand-edited record that would leave its folder touches nothing.
    auto rel = validate_manifest_path(record.normalized_path);
    if (!rel) {
      removed.insert(key);
      continue;
    }
    const std::filesystem::path& folder = *scope == SyncScope::Game ? game_dir : data_dir;
    const std::filesystem::path target = folder / base::path_from_utf8(*rel);
    // A folder on the way that is a link points elsewhere: nothing is deleted through it.
    if (link_below(folder, *rel)) {
      log_keep(lines, "symlink_on_path", record);
      continue;
    }
    // A folder at the name (the file became a folder of a planned one) is
    // no file of this record's any more.
    std::error_code type_ec;
    if (!platform::path_present(target) ||
        platform::entry_type(target, type_ec) == std::filesystem::file_type::directory) {
      log_drop(lines, "missing_on_disk", record);
      removed.insert(key);
      continue;
    }
    // The same file as a planned one under another name (another case, where
    // the file system does not tell case apart) stays: the plan's record takes
    // its place.
    if (planned_same_file(expected, folded, key.scope, *rel, folder)) {
      log_drop(lines, "same_file_as_planned", record);
      removed.insert(key);
      continue;
    }
    lines.flush();
    if (auto st = platform::remove_file(target); !st) {
      return fail(fmt::format("failed to remove {}", base::utf8_of(target)), std::move(st.error()));
    }
    lines.add_format(
        "sync cleanup delete reason=tracked_missing_from_manifest scope={} path={} source={} mode={} cleanup={} "
        "target={}",
        record.scope, record.normalized_path, record.source, mode_text(record), *word, base::utf8_of(target));
    remove_empty_folders(target.parent_path(), key.scope == SyncScope::Game ? game_dir : data_dir);
    removed.insert(key);
  }
  return removed;
}

}  // namespace tessary::sync
