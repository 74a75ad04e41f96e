#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::update {

// What the old launcher tells the player when it was put back in place of an
// update that could not start.
inline constexpr std::string_view kRestoredNotice = "the update could not start; the previous version was restored";
// The stage of the progress report that carries it to the page at the next start.
inline constexpr std::string_view kRestoredStage = "update-restored";

// Leaves the notice `.{name}.restored` beside the AppImage with the reason,
// then starts the launcher that was put back at `appimage` again (a process
// of its own, which outlives this one). A notice that cannot be written is
// logged and the start goes on; a launcher that cannot be started fails with
// the system's reason, the notice removed again.
Status start_restored_launcher(const std::filesystem::path& appimage, std::string_view reason);

// The reason of a notice left beside the AppImage, which is removed; none
// when there is none. Logs "[updater] the update could not start; the
// previous version was restored: {reason}".
std::optional<std::string> take_restored_notice(const std::filesystem::path& appimage);

}  // namespace tessary::update
