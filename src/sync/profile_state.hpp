#pragma once

#include <filesystem>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "model/sync_state_records.hpp"
#include "sync/sync_scope.hpp"

// The sync state of an assembly: `profile-state.json` in its data folder holds
// the files that the launcher placed itself, and the tracked map keys them by
// scope and normalized path.
namespace tessary::sync {

inline constexpr std::string_view kProfileStateFileName = "profile-state.json";

using TrackedFilesMap = std::unordered_map<TrackedFileKey, model::TrackedProfileFile, TrackedFileKeyHash>;

// The previous state; never fails. A missing file gives the empty state; a
// file that cannot be read or is not a valid state is logged ("profile state
// fallback to empty path={} reason={:#}") and gives the empty state too.
model::ProfileSyncState load_profile_state(const std::filesystem::path& path);

// Inserts a copy of each record whose trimmed scope is exactly "game" or
// "assembly" under (scope, normalized path); a later record with an equal key
// replaces an earlier one. Other records are left out.
void collect_tracked_files(TrackedFilesMap& map, const std::vector<model::TrackedProfileFile>& files);

TrackedFilesMap init_tracked_files_map(const model::ProfileSyncState& state);

// Writes the state pretty-printed (two-space indentation, no final line
// break), creating the folder first ("failed to create {}" with the folder).
// The text replaces the old file atomically, through a new file in the same
// folder and a rename, so a crash leaves the old state or the new one; a
// failure reads "failed to write {}" (the path) with the system's error.
Status save_profile_state(const std::filesystem::path& path, const model::ProfileSyncState& state);

}  // namespace tessary::sync
