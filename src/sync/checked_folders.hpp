#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sync/sync_plan.hpp"

// The folders of one sync phase whose way down from their scope folder was
// found free of symbolic links. Each such folder is looked at once in the
// phase rather than once for every file in it: a phase of 20,000 files in 20
// folders looks at some forty folders instead of 40,000.
namespace tessary::sync {

class CheckedFolders {
 public:
  // link_below(the entry's scope folder, its path): the first folder between
  // the two that is a symbolic link, or none. Once the way from a scope
  // folder to an entry's folder was found whole and free of links, the
  // entries of that folder below that scope folder are not looked at again.
  // Safe to call from any thread.
  std::optional<std::filesystem::path> link_on_the_way(const SyncPlanEntry& entry);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // The folders found free below one scope folder, as the start of their
  // entries' targets.
  struct Below {
    std::string scope_folder;
    std::unordered_set<std::string, TextHash, std::equal_to<>> clear;
  };

  std::mutex mutex_;
  // One for each scope folder of the phase (one or two, as a rule).
  std::vector<Below> below_;
};

// The entry's scope folder: its target without the components of its
// relative path `rel` (which the planned target ends with).
std::filesystem::path scope_folder_of(const SyncPlanEntry& entry, std::string_view rel);

}  // namespace tessary::sync
