#include "sync/profile_state.hpp"

#include <fmt/format.h>

#include "base/text_trim.hpp"
#include "core/logging.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

namespace {

Result<model::ProfileSyncState> read_state(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (!text) return fail(fmt::format("failed to read {}", path.string()), std::move(text.error()));
  auto state = model::deserialize_profile_sync_state_from_slice(*text);
  if (!state) return fail(fmt::format("failed to parse {}", path.string()), std::move(state.error()));
  return state;
}

}  // namespace

model::ProfileSyncState load_profile_state(const std::filesystem::path& path) {
  if (!platform::path_present(path)) return {};
  auto state = read_state(path);
  if (state) return std::move(*state);
  core::log_line_owned(
      fmt::format("profile state fallback to empty path={} reason={}", path.string(), state.error().chain()));
  return {};
}

void collect_tracked_files(TrackedFilesMap& map, const std::vector<model::TrackedProfileFile>& files) {
  for (const model::TrackedProfileFile& file : files) {
    const auto scope = sync_scope_named(base::trim_unicode(file.scope));
    if (!scope) continue;
    map.insert_or_assign(TrackedFileKey{*scope, normalize_relative_path(file.normalized_path)}, file);
  }
}

TrackedFilesMap init_tracked_files_map(const model::ProfileSyncState& state) {
  TrackedFilesMap map;
  map.reserve(state.files.size());
  collect_tracked_files(map, state.files);
  return map;
}

Status save_profile_state(const std::filesystem::path& path, const model::ProfileSyncState& state) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("failed to create {}", folder.string()), platform::os_error(ec.value()));
  }
  if (auto st = platform::write_file_atomically(path, model::serialize_profile_sync_state(state)); !st) {
    return fail(fmt::format("failed to write {}", path.string()), std::move(st.error()));
  }
  return {};
}

}  // namespace tessary::sync
