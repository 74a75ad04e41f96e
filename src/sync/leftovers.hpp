#pragma once

#include <cstddef>
#include <filesystem>

// What launchers that died in the middle of an install left in an
// assembly's folders: the temporary files of their downloads and of the
// sync state's atomic write, which no later install would otherwise touch.
namespace tessary::sync {

// Removes, below the data folder and the game folder, every file whose name
// is a download's temporary name (download_temp_path), and in the data folder
// itself the sync state's temporary files (".profile-state.json.{pid}-{n}.tmp").
// Nothing else is touched and no link is followed. The caller holds the
// assembly's lock (core/assembly_lock.hpp), so no other launcher writes such a
// file there meanwhile. Each removal logs "sync leftover removed path={}";
// returns how many went.
std::size_t remove_leftovers(const std::filesystem::path& data_dir, const std::filesystem::path& game_dir);

}  // namespace tessary::sync
