#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/error.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::update {

// How long the old launcher waits for the new one to confirm its start.
inline constexpr std::chrono::milliseconds kStartConfirmationWait = std::chrono::seconds(30);

// The AppImage the launcher runs from: $APPIMAGE of the environment it was
// started with (a `.env` file cannot name another file), an absolute path of a
// regular file. Fails with "invalid updater binary format: ..." otherwise.
Result<std::filesystem::path> running_appimage();

// What the hand-over does around the start of the new launcher.
struct HandoverSteps {
  // How long the new launcher has to confirm its start.
  std::chrono::milliseconds start_wait = kStartConfirmationWait;
  // Runs between the replacement and the start (the download folder
  // removed, the launcher lock let go, so that the new launcher can take it).
  std::function<void()> before_start;
  // Runs when this launcher goes on after before_start ran (the launcher
  // lock taken again): the new launcher could not be started, or the old one
  // could not be put back or started again.
  std::function<void()> after_failed_start;
};

// Replaces the AppImage with the artifact's bytes, read again from the start
// of the same open file (they must hash to `verified_sha256`, the digest of
// the bytes whose signature held), starts the new launcher and waits up to
// `start_wait` for it to confirm a healthy start (appimage_start.hpp,
// confirm_start). An artifact that is not an x86-64 AppImage
// (check_appimage_format) is refused before anything is touched. The old file
// stays beside the AppImage as a second name (".{name}.{pid}.previous",
// handover_files.hpp) all the while:
// - confirmed: the old file goes, and this process ends with exit code 0;
// - the new launcher ended, or the wait ran out (the new launcher is then
//   ended): the old file is put back under its name, bytes and mode as they
//   were, started again with the notice that tells the player
//   (restored_launcher.hpp), and this process ends with exit code 0;
// - the new launcher could not be started at all: the old file is put back
//   and this fails, so that this launcher goes on.
// Only one hand-over runs at a time: a second caller fails with "update
// install already in progress". Returns only on failure.
Status hand_over_appimage(const std::filesystem::path& appimage, platform::ReadOnlyFile& artifact,
                          const std::string& verified_sha256, std::mutex& install_lock, const HandoverSteps& steps);

}  // namespace tessary::update
