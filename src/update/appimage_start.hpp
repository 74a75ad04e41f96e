#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessary::update {

// The start of an AppImage build, as far as its hand-overs go (handover_files.hpp).

// Settles what hand-overs of launchers that have ended left beside the
// AppImage, called once at start-up with the launcher lock held:
// - a new launcher that was still being written is removed;
// - an old launcher kept by a hand-over that the new launcher confirmed, or
//   one still the same file as the AppImage (the replacement never
//   happened), is removed, with the confirmation;
// - an old launcher kept by a hand-over that was not confirmed (the old
//   launcher ended while it waited) is put back at the AppImage's name,
//   bytes and mode as they were; the notice is left, that old launcher is
//   started again and this process ends with exit code 0. When it cannot be
//   put back or started, the reason is logged and the start goes on.
// Files of processes that still run (a hand-over going on) are kept. Then
// the notice of a restore is taken (restored_launcher.hpp): its reason, or
// none. Logs what it removed and restored.
std::optional<std::string> settle_earlier_handovers(const std::filesystem::path& appimage);

// The new launcher's word to the launcher that hands over to it: once its
// start-up is done and its main window has painted its first page (the
// headless driver: once it is ready to read its input), the launcher at
// `appimage` writes `.{name}.{pid}.confirmed` for every `.{name}.{pid}.previous`
// whose process still runs. Logs each confirmation; a failure to write one is
// logged too.
void confirm_start(const std::filesystem::path& appimage);

}  // namespace tessary::update
