#include "sync/checked_folders.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

// Whether `target` ends with the relative path `rel` ("/" between its
// components), the target's separators being the system's.
bool ends_with_path(std::string_view target, std::string_view rel) {
  if (target.size() <= rel.size()) return false;
  const std::string_view tail = target.substr(target.size() - rel.size());
  for (std::size_t i = 0; i < rel.size(); ++i) {
    if (tail[i] != rel[i] && !(rel[i] == '/' && kSeparators.find(tail[i]) != std::string_view::npos)) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path scope_folder_of(const SyncPlanEntry& entry, std::string_view rel) {
  const std::string_view target = entry.target;
  if (target.size() > rel.size() && target.ends_with(rel) && target[target.size() - rel.size() - 1] == '/') {
    return base::path_from_utf8(target.substr(0, target.size() - rel.size() - 1));
  }
  std::filesystem::path folder = base::path_from_utf8(entry.target);
  for (std::size_t parts = static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/')) + 1; parts > 0; --parts) {
    folder = folder.parent_path();
  }
  return folder;
}

std::optional<std::filesystem::path> CheckedFolders::link_on_the_way(const SyncPlanEntry& entry) {
  // A file right in its scope folder has no folder on the way: normalising
  // a path without a "/" gives none.
  const std::string_view rel = entry.normalized_path;
  if (rel.find('/') == std::string_view::npos) return std::nullopt;
  const std::string_view target = entry.target;
  const std::size_t cut = target.find_last_of(kSeparators);
  // The planned target is its scope folder, a separator and the path; any
  // other entry is looked at each time.
  const bool planned = cut != std::string_view::npos && ends_with_path(target, rel) &&
                       kSeparators.find(target[target.size() - rel.size() - 1]) != std::string_view::npos;
  const std::string_view scope_folder = target.substr(0, planned ? target.size() - rel.size() - 1 : 0);
  const std::string_view folder = target.substr(0, planned ? cut : 0);
  const auto below = [&]() -> Below* {
    for (Below& each : below_) {
      if (each.scope_folder == scope_folder) return &each;
    }
    return nullptr;
  };
  if (planned) {
    const std::lock_guard lock(mutex_);
    if (const Below* known = below(); known != nullptr && known->clear.find(folder) != known->clear.end()) {
      return std::nullopt;
    }
  }
  const std::string normalized = normalize_relative_path(rel);
  LinksBelow found = look_for_links_below(scope_folder_of(entry, normalized), normalized);
  if (planned && !found.link && found.reached && normalized == rel) {
    const std::lock_guard lock(mutex_);
    Below* known = below();
    if (known == nullptr) known = &below_.emplace_back(Below{std::string(scope_folder), {}});
    known->clear.emplace(folder);
  }
  return std::move(found.link);
}

}  // namespace tessary::sync
