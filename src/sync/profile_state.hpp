#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "base/pooled_text.hpp"
#include "model/sync_state_records.hpp"
#include "sync/sync_scope.hpp"

// The sync state of an assembly: `profile-state.json` in its data folder holds
// the files that the launcher placed itself, and the tracked map keys them by
// scope and normalized path. After an install the new state is built from
// the tracked map and what the install brought into place.
namespace tessary::sync {

struct SyncPlanEntry;
struct PlacedFile;

inline constexpr std::string_view kProfileStateFileName = "profile-state.json";

using TrackedFilesMap =
    std::unordered_map<TrackedFileKey, model::TrackedProfileFile, TrackedFileKeyHash, TrackedFileKeyEqual>;
using TrackedKeySet = std::unordered_set<TrackedFileKey, TrackedFileKeyHash, TrackedFileKeyEqual>;
using TrackedKeyViewSet = std::unordered_set<TrackedKeyView, TrackedKeyViewHash>;

// The previous state; never fails. A missing file gives the empty state; a
// file that cannot be read or is not a valid state is logged ("profile state
// fallback to empty path={} reason={:#}") and gives the empty state too.
model::ProfileSyncState load_profile_state(const std::filesystem::path& path);

// Inserts a copy of each record whose trimmed scope is exactly "game" or
// "assembly" under (scope, normalized path); a later record with an equal key
// replaces an earlier one. Other records are left out.
void collect_tracked_files(TrackedFilesMap& map, const std::vector<model::TrackedProfileFile>& files);

TrackedFilesMap init_tracked_files_map(const model::ProfileSyncState& state);

// The same map, with the state's records moved into it rather than copied:
// the state is left without files (its versions and choice stay).
TrackedFilesMap take_tracked_files(model::ProfileSyncState& state);

// Writes the state pretty-printed (two-space indentation, no final line
// break), creating the folder first ("failed to create {}" with the folder).
// The text is written as it is made, never held whole; it replaces the old file atomically, through a new file in the same
// folder and a rename, so a crash leaves the old state or the new one; a
// failure reads "failed to write {}" (the path) with the system's error.
Status save_profile_state(const std::filesystem::path& path, const model::ProfileSyncState& state);

// A UTC time as RFC 3339 text: "2025-03-01T12:00:00+00:00", with a fraction
// of 3, 6 or 9 digits only when the time has one.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

// The new state: the tracked records minus the removed keys, with a fresh
// record for every file downloaded or found intact (tracked before or not),
// so that no file of the plan is left in place unrecorded; the selected ids
// normalized; `appliedAt` the current time. A kept seed file keeps the record
// it had, if any. Each outcome names its entry by its place in `plan`.
model::ProfileSyncState build_profile_sync_state(TrackedFilesMap tracked, const std::vector<SyncPlanEntry>& plan,
                                                 const std::vector<PlacedFile>& outcomes, const TrackedKeySet& removed,
                                                 std::optional<std::string> assembly_manifest_version,
                                                 std::optional<std::string> game_manifest_version,
                                                 const std::vector<std::string>& selected_ids);
// The new state's files laid out before the sync, from the plan and the
// tracked records, which it refers to: neither may change until the state is
// saved. There is a place for each plan entry (with the record tracked under
// its key, if any) and one for each tracked record that the plan does not
// name, in the state's order. The plan's keys are unique, as a SyncPlan's
// are. Sorting the places is most of building the new
// state; laid out ahead, it is done while the files are checked rather than
// after.
class NewStateLayout {
 public:
  NewStateLayout(const TrackedFilesMap& tracked, const std::vector<SyncPlanEntry>& plan);

  // The plan's keys (scope and normalized path), referring to the plan's own
  // paths where normalising changes nothing: the keys a cleanup expects.
  // Empty when the plan names every record, whose cleanup keeps them all
  // without a look at the keys (keep_expected_tracked_files).
  const TrackedKeyViewSet& plan_keys() const { return plan_keys_; }

  // Whether the plan names every tracked record: a cleanup then keeps them all.
  bool plan_names_every_record() const { return records_apart_ == 0; }

  // Writes, once, what save_profile_state writes for the state that
  // build_profile_sync_state builds from the same records, plan and arguments
  // (the same bytes), and gives the number of files in it.
  Result<std::size_t> save(const std::filesystem::path& path, const std::vector<PlacedFile>& outcomes,
                           const TrackedKeySet& removed, std::optional<std::string> assembly_manifest_version,
                           std::optional<std::string> game_manifest_version,
                           const std::vector<std::string>& selected_ids);

 private:
  struct Place {
    // The plan's entry and its normalized path, for a place the plan names.
    const SyncPlanEntry* entry = nullptr;
    const base::PooledText* path = nullptr;
    // The record tracked under the place's key, if any.
    const TrackedFileKey* key = nullptr;
    const model::TrackedProfileFile* record = nullptr;
  };
  static bool before(const Place& a, const Place& b);

  const std::vector<SyncPlanEntry>& plan_;
  std::vector<Place> places_;
  // The normalized paths that differ from their entries' texts.
  std::deque<base::PooledText> renormalized_;
  TrackedKeyViewSet plan_keys_;
  // The places of tracked records that the plan does not name.
  std::size_t records_apart_ = 0;
};

// The state after a sync that failed: the previous one (whose records are
// `tracked`) with a fresh record for every file the sync did put in place or
// find intact, its versions, choice and `appliedAt` as they were; none when
// no record changed.
std::optional<model::ProfileSyncState> record_placed_files(const model::ProfileSyncState& previous,
                                                           const TrackedFilesMap& tracked,
                                                           const std::vector<SyncPlanEntry>& plan,
                                                           const std::vector<PlacedFile>& outcomes);

}  // namespace tessary::sync
