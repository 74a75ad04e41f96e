#pragma once

#include <string>
#include <string_view>

namespace tessary::update {

// The name of a new download folder of this process, up to mkdtemp's unique
// ending: "tessary-update-{pid}-".
std::string update_folder_prefix();

// The file of a download folder that names the process of the installer
// started from it (a decimal process id and a line end).
inline constexpr std::string_view kInstallerProcessFile = "installer-process";

// Removes the update download folders that earlier runs of the launcher left
// in the temporary folder (an exit during a download leaves its folder): this
// user's "tessary-update-{pid}-*" folders whose process has ended, with what
// they hold. A launcher that runs meanwhile keeps its download, and a folder
// whose installer (kInstallerProcessFile) still runs stays for it: an
// installer that asks for an administrator's consent reads its package only
// after it. Called once at start-up. Logs what it removed and kept.
void remove_leftover_update_folders();

}  // namespace tessary::update
