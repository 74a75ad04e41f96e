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
// deletes nothing. A record is deleted only when the source that placed it
// ("base-assembly", "base-game", or "optional-mods" for "optional-mod:{id}")
// was read in this sync; the records of any other source are kept
// ("cleanup_disallowed"). Returns the keys deleted or dropped; fails with "failed to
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
// record for every file downloaded or found intact (tracked before or not),
// so that no file of the plan is left in place unrecorded; the selected ids
// normalized; `appliedAt` the current time. A kept seed file keeps the record
// it had, if any.
model::ProfileSyncState build_profile_sync_state(const TrackedFilesMap& tracked,
                                                 const std::vector<SyncOutcome>& outcomes, const TrackedKeySet& removed,
                                                 std::optional<std::string> assembly_manifest_version,
                                                 std::optional<std::string> game_manifest_version,
                                                 const std::vector<std::string>& selected_ids);

// The state after a sync that failed: the previous one with a fresh record
// for every file the sync did put in place or find intact, its versions,
// choice and `appliedAt` as they were; none when no record changed.
std::optional<model::ProfileSyncState> record_placed_files(const model::ProfileSyncState& previous,
                                                           const std::vector<SyncOutcome>& outcomes);

}  // namespace tessary::sync
