#pragma once

#include <string_view>

#include "base/error.hpp"
#include "model/assembly_records.hpp"

// The reset of an assembly: its folders and its selection file removed.
namespace tessary::sync {

// Removes the data folder, the game folder and the selection file of the
// assembly, in this order, stopping at the first failure ("failed to remove
// {}", or "failed to delete optional mods selection" with the cause). Refused
// with "assembly is busy: {}" while an install or a launch of the assembly
// runs, and with "another launcher is installing {name}" while another
// launcher holds the assembly's folders (no waiting: the reset runs on the
// main thread), before anything is removed. The data folder's lock is held
// until the game folder is removed too.
Status reset_assembly_files_service(const model::ServerProfile& profile, std::string_view game_directory);

}  // namespace tessary::sync
