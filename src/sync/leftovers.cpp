/*
 * Walks an assembly's data and game folders with a stack of folders still to visit, and deletes
 * files judged by their names alone. Errors never stop the walk: what cannot be read or removed is
 * passed over, and the count holds successful removals only.
 */
#include "sync/leftovers.hpp"

#include <fmt/core.h>

#include <vector>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/temporary_files.hpp"
#include "sync/file_sync.hpp"
#include "sync/profile_state.hpp"

namespace tessary::sync {

namespace {

// A name that does not parse as a temporary one gives false before its target is looked at.
bool is_state_temp_name(std::string_view name) {
  const auto temp = platform::parse_temporary_file_name(name);
  return temp && temp->target_name == kProfileStateFileName;
}

// Removes the leftovers below `root`; the sync state's only in `root` itself
// when `state_folder` is set.
std::size_t sweep(const std::filesystem::path& root, bool state_folder) {
  std::size_t removed = 0;
  std::vector<std::filesystem::path> folders{root};
  while (!folders.empty()) {
    // Moved out before the pop, which destroys the element; the pushes below may also reallocate
    // the stack.
    const std::filesystem::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that cannot be read holds nothing this can remove.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // Kept apart from `ec`, which the loop condition reads: an entry whose type cannot be told
      // must not end its folder's listing.
      std::error_code type_ec;
      const auto type = platform::entry_type(*it, type_ec);
      if (type == std::filesystem::file_type::directory) {
        folders.push_back(it->path());
        continue;
      }
      if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::symlink) continue;
      const std::string name = base::utf8_of(it->path().filename());
      // Download names match at every depth, the state's only while `folder` is still the root.
      if (!is_download_temp_name(name) && !(state_folder && folder == root && is_state_temp_name(name))) continue;
      if (!platform::remove_file(it->path())) continue;
      core::log_line_owned(fmt::format("sync leftover removed path={}", base::utf8_of(it->path())));
      ++removed;
    }
  }
  return removed;
}

}  // namespace

std::size_t remove_leftovers(const std::filesystem::path& data_dir, const std::filesystem::path& game_dir) {
  return sweep(data_dir, true) + sweep(game_dir, false);
}

}  // namespace tessary::sync
