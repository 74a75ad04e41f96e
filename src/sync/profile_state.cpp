/*
 * Reads the sync state, keys its records for lookup, and builds and writes the state that follows
 * a sync. There are two routes to a new state: build_profile_sync_state merges whole records in a
 * map, while NewStateLayout sorts pointers to plan entries and records ahead of time and settles
 * in save which of them each place writes. Both get their time, versions and normalized choice
 * from state_of, and both the layout and save_profile_state write through save_with. Keys use
 * normalized paths, while a tracked record keeps its own scope and path texts.
 */
#include "sync/profile_state.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "core/logging.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "sync/file_sync.hpp"
#include "sync/optional_mods.hpp"
#include "sync/relative_path.hpp"
#include "sync/sync_plan.hpp"

namespace tessary::sync {

namespace {

Result<model::ProfileSyncState> read_state(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (!text) return fail(fmt::format("failed to read {}", base::utf8_of(path)), std::move(text.error()));
  auto state = model::deserialize_profile_sync_state_from_slice(*text);
  if (!state) return fail(fmt::format("failed to parse {}", base::utf8_of(path)), std::move(state.error()));
  return state;
}

// Creates the folder and replaces the file with what `write` hands over.
Status save_with(const std::filesystem::path& path, const std::function<Status(const platform::ByteSink&)>& write) {
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has an empty parent, and there is then no folder to make.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("failed to create {}", base::utf8_of(folder)), platform::os_error(ec.value()));
  }
  if (auto st = platform::write_file_atomically_streamed(path, write); !st) {
    return fail(fmt::format("failed to write {}", base::utf8_of(path)), std::move(st.error()));
  }
  return {};
}

}  // namespace

model::ProfileSyncState load_profile_state(const std::filesystem::path& path) {
  // A missing file returns before read_state, so it leaves no line in the log.
  if (!platform::path_present(path)) return {};
  auto state = read_state(path);
  if (state) return std::move(*state);
  core::log_line_owned(
      fmt::format("profile state fallback to empty path={} reason={}", base::utf8_of(path), state.error().chain()));
  return {};
}

void collect_tracked_files(TrackedFilesMap& map, const std::vector<model::TrackedProfileFile>& files) {
  for (const model::TrackedProfileFile& file : files) {
    const auto scope = sync_scope_named(base::trim_unicode(file.scope));
    if (!scope) continue;
    // Only the key is trimmed and normalized. A record with the scope " game " is found under the
    // game scope but is still written back with its spaces.
    map.insert_or_assign(TrackedFileKey{*scope, normalize_relative_path(file.normalized_path)}, file);
  }
}

TrackedFilesMap init_tracked_files_map(const model::ProfileSyncState& state) {
  TrackedFilesMap map;
  map.reserve(state.files.size());
  collect_tracked_files(map, state.files);
  return map;
}

TrackedFilesMap take_tracked_files(model::ProfileSyncState& state) {
  std::vector<model::TrackedProfileFile> files = std::exchange(state.files, {});
  TrackedFilesMap map;
  map.reserve(files.size());
  base::TextPool paths;
  for (model::TrackedProfileFile& file : files) {
    const auto scope = sync_scope_named(base::trim_unicode(file.scope));
    if (!scope) continue;
    // The key is made before the record is moved into the map, since it reads the record's path.
    TrackedFileKey key{*scope, paths.make(normalize_relative_path(file.normalized_path))};
    map.insert_or_assign(std::move(key), std::move(file));
  }
  return map;
}

Status save_profile_state(const std::filesystem::path& path, const model::ProfileSyncState& state) {
  return save_with(path,
                   [&state](const platform::ByteSink& sink) { return model::write_profile_sync_state(state, sink); });
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto nanos_since_epoch = time_point_cast<nanoseconds>(time);
  // Floor rounds down for times before 1970 too, so the time of day is never negative: one second
  // before the epoch falls on 1969-12-31 at 23:59:59.
  const auto day = floor<days>(nanos_since_epoch);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock_time{nanos_since_epoch - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock_time.hours().count(), clock_time.minutes().count(), clock_time.seconds().count());
  const auto nanos = clock_time.subseconds().count();
  if (nanos != 0) {
    // The shortest of the three widths that loses nothing is chosen: 120'000'000 ns gives ".120",
    // 120'500'000 ns gives ".120500", and 1'500 ns gives ".000001500".
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  return out + "+00:00";
}

namespace {

bool by_scope_and_path(const model::TrackedProfileFile& a, const model::TrackedProfileFile& b) {
  if (a.scope != b.scope) return a.scope < b.scope;
  return a.normalized_path < b.normalized_path;
}

// The tracked records minus the removed keys, with the record that `take`
// makes from each outcome's plan entry.
template <typename Take>
TrackedFilesMap merge_outcomes(TrackedFilesMap tracked, const std::vector<PlacedFile>& outcomes,
                               const TrackedKeySet& removed, const Take& take) {
  TrackedFilesMap next = std::move(tracked);
  // Removal comes before the outcomes, so a key that was removed and also placed ends with its
  // fresh record.
  for (const TrackedFileKey& key : removed) next.erase(key);
  for (const PlacedFile& outcome : outcomes) {
    // Skipping a kept seed file leaves its old record in the map, if it had one, and makes none if
    // it had not.
    if (outcome.kind == SyncOutcomeKind::SeedKept) continue;
    auto [key, record] = take(outcome.entry);
    next.insert_or_assign(std::move(key), std::move(record));
  }
  return next;
}

// The state of the merged records, sorted by scope and path.
model::ProfileSyncState state_of(TrackedFilesMap next, std::optional<std::string> assembly_manifest_version,
                                 std::optional<std::string> game_manifest_version,
                                 const std::vector<std::string>& selected_ids) {
  model::ProfileSyncState state;
  state.files.reserve(next.size());
  // Each node goes as its record is taken, so the records are not held twice.
  while (!next.empty()) state.files.push_back(std::move(next.extract(next.begin()).mapped()));
  next = {};
  // The map's order is not fixed, so the sort is what gives equal records the same order in the
  // file each time.
  std::sort(state.files.begin(), state.files.end(), by_scope_and_path);
  state.selected_optional_mods = normalize_selected_ids(selected_ids);
  state.applied_at = format_rfc3339_utc(platform::clock()->wall_now());
  state.assembly_manifest_version = std::move(assembly_manifest_version);
  state.game_manifest_version = std::move(game_manifest_version);
  state.schema_version = model::kProfileStateSchemaVersion;
  return state;
}

}  // namespace

model::ProfileSyncState build_profile_sync_state(TrackedFilesMap tracked, const std::vector<SyncPlanEntry>& plan,
                                                 const std::vector<PlacedFile>& outcomes, const TrackedKeySet& removed,
                                                 std::optional<std::string> assembly_manifest_version,
                                                 std::optional<std::string> game_manifest_version,
                                                 const std::vector<std::string>& selected_ids) {
  TrackedFilesMap next = merge_outcomes(std::move(tracked), outcomes, removed, [&plan](std::size_t index) {
    // An index outside the plan throws here, where NewStateLayout::save passes over such an
    // outcome.
    const SyncPlanEntry& entry = plan.at(index);
    std::string path = normalize_relative_path(entry.normalized_path);
    model::TrackedProfileFile record{std::string(sync_scope_text(entry.scope)),
                                     entry.root,
                                     entry.mode,
                                     path,
                                     entry.sha256,
                                     entry.size,
                                     entry.source};
    // The record already holds its own copy of the path, so the local one can be moved into the
    // key.
    return std::pair(TrackedFileKey{entry.scope, std::move(path)}, std::move(record));
  });
  return state_of(std::move(next), std::move(assembly_manifest_version), std::move(game_manifest_version),
                  selected_ids);
}

NewStateLayout::NewStateLayout(const TrackedFilesMap& tracked, const std::vector<SyncPlanEntry>& plan)
    : plan_(plan) {
  places_.reserve(plan.size());
  // The plan's keys are unique: each record it names is found once.
  std::size_t named = 0;
  for (const SyncPlanEntry& entry : plan) {
    Place place{&entry, &entry.normalized_path};
    std::string path = normalize_relative_path(entry.normalized_path);
    // A deque does not move its elements when it grows at the end, so the pointers that earlier
    // places hold into it stay valid.
    if (path != entry.normalized_path) place.path = &renormalized_.emplace_back(path);
    // The lookup goes by a view of the key, so no TrackedFileKey is built for each entry.
    if (const auto found = tracked.find(TrackedKeyView{entry.scope, path}); found != tracked.end()) {
      place.key = &found->first;
      place.record = &found->second;
      ++named;
    }
    places_.push_back(place);
  }
  // The set of the plan's keys is made only when some record lies apart; a
  // plan that names every record (a no-op) has its cleanup without it.
  if (named < tracked.size()) {
    plan_keys_.reserve(plan.size());
    for (const Place& place : places_) plan_keys_.insert(TrackedKeyView{place.entry->scope, *place.path});
    for (const auto& [key, record] : tracked) {
      if (plan_keys_.contains(TrackedKeyView{key.scope, key.path})) continue;
      // A null entry marks a place that stands for a record alone; save and before both tell the
      // two kinds apart by it.
      places_.push_back(Place{nullptr, nullptr, &key, &record});
      ++records_apart_;
    }
  }
  std::sort(places_.begin(), places_.end(), before);
}

// The state's order, by the texts that the place writes: its entry's, or its record's.
bool NewStateLayout::before(const Place& a, const Place& b) {
  // Scopes are compared as the texts that are written, not as enum values, so the order agrees
  // with by_scope_and_path. A place without an entry must have a record, which is read here
  // without a check.
  const std::string_view a_scope = a.entry != nullptr ? sync_scope_text(a.entry->scope) : a.record->scope;
  const std::string_view b_scope = b.entry != nullptr ? sync_scope_text(b.entry->scope) : b.record->scope;
  if (a_scope != b_scope) return a_scope < b_scope;
  const std::string_view a_path = a.entry != nullptr ? a.path->view() : std::string_view(a.record->normalized_path);
  const std::string_view b_path = b.entry != nullptr ? b.path->view() : std::string_view(b.record->normalized_path);
  return a_path < b_path;
}

Result<std::size_t> NewStateLayout::save(const std::filesystem::path& path, const std::vector<PlacedFile>& outcomes,
                                         const TrackedKeySet& removed,
                                         std::optional<std::string> assembly_manifest_version,
                                         std::optional<std::string> game_manifest_version,
                                         const std::vector<std::string>& selected_ids) {
  // What became of each entry: none, recorded afresh, or its seed file kept.
  enum class Fate : std::uint8_t { None, Recorded, Kept };
  // There is one fate for each plan entry, at the same index; an entry that no outcome names stays
  // at None.
  std::vector<Fate> fates(plan_.size(), Fate::None);
  for (const PlacedFile& outcome : outcomes) {
    if (outcome.entry < fates.size()) {
      fates[outcome.entry] = outcome.kind == SyncOutcomeKind::SeedKept ? Fate::Kept : Fate::Recorded;
    }
  }
  // Each place keeps what it writes: its entry's record, the record it had,
  // or nothing. A record kept in place of its entry may sort apart from it
  // (a hand-edited scope or path), and then the places are sorted again.
  bool moved = false;
  for (Place& place : places_) {
    if (place.entry == nullptr) {
      // With its entry already null, the place now has neither pointer and is dropped by the erase
      // below.
      if (removed.contains(*place.key)) place.record = nullptr;
      continue;
    }
    // The entry's index comes from its address, which works because the places point into the
    // plan's own array. A plan that had been reallocated since the constructor would break this.
    if (fates[static_cast<std::size_t>(place.entry - plan_.data())] == Fate::Recorded) {
      // The old record is let go so that the entry alone decides what is written.
      place.record = nullptr;
      continue;
    }
    if (place.record != nullptr) {
      // The place was sorted by its entry's texts but will now write the record's. If the record
      // says " game " where the entry says "game", its position may be wrong, and one such place
      // is enough to sort again.
      moved = moved || place.record->scope != sync_scope_text(place.entry->scope) ||
              place.record->normalized_path != *place.path;
    }
    // An entry that was not recorded must not be written as if its file were in place. The place
    // falls back to its old record, or to nothing; the entry is cleared last because the
    // comparison above still reads it.
    place.entry = nullptr;
  }
  // Empty places must go before the sort, as before would follow their null record, and before the
  // count that is returned.
  std::erase_if(places_, [](const Place& place) { return place.entry == nullptr && place.record == nullptr; });
  if (moved) std::sort(places_.begin(), places_.end(), before);

  // The head is a state without files, which supplies the fields around the list; the files
  // themselves are handed over one at a time from the places.
  const model::ProfileSyncState head =
      state_of({}, std::move(assembly_manifest_version), std::move(game_manifest_version), selected_ids);
  TRY(save_with(path, [this, &head](const platform::ByteSink& sink) {
    const model::EachTrackedFile each_file = [this](const auto& write_one) -> Status {
      for (const Place& place : places_) {
        if (place.entry == nullptr) {
          TRY(write_one(model::TrackedFileView::of(*place.record)));
          continue;
        }
        const SyncPlanEntry& entry = *place.entry;
        // The view refers to the entry's texts instead of copying them, so no full record is made
        // for a file of the plan.
        model::TrackedFileView view{sync_scope_text(entry.scope), std::nullopt, entry.mode, *place.path,
                                    &entry.sha256, entry.size, entry.source};
        if (entry.root) view.root = *entry.root;
        TRY(write_one(view));
      }
      return {};
    };
    return model::write_profile_sync_state(head, each_file, sink);
  }));
  return places_.size();
}

std::optional<model::ProfileSyncState> record_placed_files(const model::ProfileSyncState& previous,
                                                           const TrackedFilesMap& tracked,
                                                           const std::vector<SyncPlanEntry>& plan,
                                                           const std::vector<PlacedFile>& outcomes) {
  // The tracked map is copied into the call, because the original is still needed for the
  // comparison below. No removed keys are passed, so every earlier record stays or is replaced.
  model::ProfileSyncState next =
      build_profile_sync_state(tracked, plan, outcomes, {}, previous.assembly_manifest_version,
                               previous.game_manifest_version, previous.selected_optional_mods);
  // The builder stamped the current time and normalized the choice; both are put back, since a
  // failed sync has applied neither.
  next.applied_at = previous.applied_at;
  next.selected_optional_mods = previous.selected_optional_mods;
  // Comparing maps leaves the order of the records out of it. A sync that only found files intact
  // whose fresh records equal the old ones gives none.
  if (init_tracked_files_map(next) == tracked) return std::nullopt;
  return next;
}

}  // namespace tessary::sync
