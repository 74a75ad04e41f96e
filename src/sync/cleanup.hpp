#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "sync/profile_state.hpp"
#include "sync/sync_plan.hpp"

// After the files of an install are in place: deleting the tracked files that
// are no longer wanted. Only files that the launcher placed are ever deleted,
// and only where a policy or their source allows it.
namespace tessary::sync {

// Decides every tracked file once ("sync cleanup skip_delete reason={} ...",
// "sync cleanup delete reason=tracked_missing_from_manifest ...", "sync cleanup
// drop-state reason={} ..."), deletes those no longer expected that a
// cleanup-managed pattern, "base-assembly" or an applied optional-mods source
// allows, and removes the folders that a deletion left empty up to (never
// including) the scope folder. A record whose path would leave its folder
// deletes nothing. A record is deleted only when the source that placed it
// ("base-assembly", "base-game", or "optional-mods" for "optional-mod:{id}")
// was read in this sync; the records of any other source are kept
// ("cleanup_disallowed"). A file that is the same file as a planned target
// under another name (compared by the files' identity: another case where the
// file system does not tell case apart) is never deleted; its record is
// dropped ("sync cleanup drop-state reason=same_file_as_planned ..."), as is
// one whose name now holds a folder ("missing_on_disk"). Returns the keys
// deleted or dropped; fails with "failed to remove {}" when a deletion fails.
Result<TrackedKeySet> cleanup_tracked_files(const TrackedFilesMap& tracked, const TrackedKeyViewSet& expected,
                                            const MergedPolicies& policies, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir);
// The same with the expected keys held as they are.
Result<TrackedKeySet> cleanup_tracked_files(const TrackedFilesMap& tracked, const TrackedKeySet& expected,
                                            const MergedPolicies& policies, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir);

// The cleanup of a plan that names every tracked file: each is kept, with the
// line cleanup_tracked_files writes for an expected one ("sync cleanup
// skip_delete reason=still_expected ..."), in the same order; none is removed.
void keep_expected_tracked_files(const TrackedFilesMap& tracked);

// Removes `folder` and its parents while each is empty, stopping at
// `scope_folder` (which stays) or at a folder outside it.
void remove_empty_folders(std::filesystem::path folder, const std::filesystem::path& scope_folder);

}  // namespace tessary::sync
