#pragma once

#include <string>

namespace tessary::update {

// The name of a new download folder of this process, up to mkdtemp's unique
// ending: "tessary-update-{pid}-".
std::string update_folder_prefix();

// Removes the update download folders that earlier runs of the launcher left
// in the temporary folder (an exit during a download leaves its folder): this
// user's "tessary-update-{pid}-*" folders whose process has ended, with what
// they hold. A launcher that runs meanwhile keeps its download. Called once at
// start-up. Logs what it removed.
void remove_leftover_update_folders();

}  // namespace tessary::update
