#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "model/sync_state_records.hpp"
#include "sync/file_sync.hpp"
#include "sync/profile_state.hpp"
#include "sync/sync_plan.hpp"

// After the files of an install are in place: deleting the tracked files that
// are no longer wanted, and the new sync state. Only files that the launcher
// placed are ever deleted, and only where a policy or their source allows it.
namespace tessary::sync {

using TrackedKeySet = std::unordered_set<TrackedFileKey, TrackedFileKeyHash>;

// Decides every tracked file once ("sync cleanup skip_delete reason={} ...",
// "sync cleanup delete reason=tracked_missing_from_manifest ...", "sync cleanup
// drop-state reason={} ..."), deletes those no longer expected that a
// cleanup-managed pattern, "base-assembly" or an applied optional-mods source
// allows, and removes the folders that a deletion left empty up to (never
// including) the scope folder. A record whose path would leave its folder
// deletes nothing. Returns the keys deleted or dropped; fails with "failed to
// remove {}" when a deletion fails.
Result<TrackedKeySet> cleanup_tracked_files(const TrackedFilesMap& tracked, const TrackedKeySet& expected,
                                            const MergedPolicies& policies, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir);

// Removes `folder` and its parents while each is empty, stopping at
// `scope_folder` (which stays) or at a folder outside it.
void remove_empty_folders(std::filesystem::path folder, const std::filesystem::path& scope_folder);

// A UTC time as RFC 3339 text: "2025-03-01T12:00:00+00:00", with a fraction
// of 3, 6 or 9 digits only when the time has one.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

// The new state: the tracked records minus the removed keys, with a fresh
// record for every file reused as tracked or downloaded; the selected ids
// normalized; `appliedAt` the current time.
model::ProfileSyncState build_profile_sync_state(const TrackedFilesMap& tracked,
                                                 const std::vector<SyncOutcome>& outcomes, const TrackedKeySet& removed,
                                                 std::optional<std::string> assembly_manifest_version,
                                                 std::optional<std::string> game_manifest_version,
                                                 const std::vector<std::string>& selected_ids);

}  // namespace tessary::sync
